// Which of the machine's frames each refresh of a display shows.
//
// The machine makes a frame at every retrace of its own 70.086 Hz clock; a
// display refreshes at a rate of its own. At each refresh the picker shows
// the newest frame whose retrace came at or before the refresh's time (both
// in machine time). Below 70.086 Hz some frames are never shown, above it
// some stay up for more than one refresh, and the rhythm is as even as the
// two rates allow; at the machine's own rate every frame is shown once. The
// machine's clock never follows the display: the picker only chooses.
//
// The machine may run a little ahead of real time, so a frame can be made
// before its refresh comes; the picker keeps the last kSlots frames made and
// takes none before its time. It keeps only numbers: the host keeps the
// pictures, one buffer per slot (slot_of).
//
// No SDL here: the window host runs it against the display's refreshes, the
// headless host against a display simulated by RefreshClock.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <string>

#include "pc/host.h"

namespace pc {

// How the window presents: in step with the display's refreshes (auto: by
// SDL's vsync where the video driver has it, else at the refresh times the
// host works out from the display's rate; vsync: by SDL's vsync always), or
// each frame the moment the machine makes it (immediate).
enum class Presentation { kAuto, kVsync, kImmediate };
// "auto", "vsync", "immediate"; false for any other name.
bool presentation_named(const std::string& name, Presentation& out);
const char* presentation_name(Presentation p);

// Full screen keeps the desktop's mode, or takes a mode of 70 Hz (or 140 Hz)
// where the display has one.
enum class FullscreenMode { kDesktop, k70Hz };

// The refreshes of a display of `millihertz` / 1000 Hz whose refresh 0 is at
// `phase`: refresh i at phase + i periods, computed from i so that no
// rounding piles up.
class RefreshClock {
 public:
  RefreshClock(uint64_t millihertz, Time phase) : millihertz_(millihertz ? millihertz : 1), phase_(phase) {}
  uint64_t millihertz() const { return millihertz_; }
  Time at(uint64_t i) const;
  // The first refresh at or after `t`.
  uint64_t first_at_or_after(Time t) const;
  Time period() const { return at(1) - at(0); }

 private:
  uint64_t millihertz_;
  Time phase_;
};

class PresentPicker {
 public:
  static constexpr int kSlots = 4;
  static int slot_of(uint64_t retrace) { return static_cast<int>(retrace % kSlots); }

  struct Made {
    uint64_t retrace = 0;
    Time at = 0;
  };
  // The machine made the frame of `retrace` at machine time `at` (in order);
  // the host stores its picture in slot_of(retrace).
  void frame_made(uint64_t retrace, Time at);
  // A refresh at machine time `at`: true with `shown` set to the frame to
  // show, false while no frame kept came at or before `at`.
  bool pick(Time at, Made& shown);
  // Forgets the frames kept (the machine's clock jumped: a stall let go).
  void clear() { count_ = 0; }

 private:
  Made kept_[kSlots];  // the last frames made, oldest first
  int count_ = 0;
};

// What a run of refreshes showed: the steps between the retraces shown, how
// many refreshes each stayed up, frames shown and dropped, the pacing error
// and the latency. The shown frame's age at a refresh (the refresh's time
// less its retrace's; below 0 for a frame shown before its time) sweeps
// through one frame period of the machine when each refresh shows the
// newest frame there is: the pacing error is how far the ages spread, one
// frame period at best, more when frames come at uneven times. The
// latency (from a frame's retrace to the first refresh that shows it or a
// newer one: what a key sent at that retrace waits before it can be seen).
class PacingTally {
 public:
  // A frame made by the machine (for the latency; optional).
  void made(const PresentPicker::Made& frame);
  void refresh(Time at, const PresentPicker::Made& shown);
  uint64_t refreshes() const { return refreshes_; }
  uint64_t shown() const { return shown_; }
  uint64_t dropped() const { return dropped_; }
  uint64_t out_of_order() const { return out_of_order_; }
  // The spread of the ages, max - min; the mean age (ns).
  Time max_error() const { return refreshes_ ? static_cast<Time>(max_age_ - min_age_) : 0; }
  int64_t min_age() const { return min_age_; }
  int64_t max_age() const { return max_age_; }
  int64_t mean_age() const {
    return refreshes_ ? static_cast<int64_t>(sum_age_ / static_cast<int64_t>(refreshes_)) : 0;
  }
  Time max_latency() const { return max_latency_; }
  Time mean_latency() const { return latencies_ ? static_cast<Time>(sum_latency_ / latencies_) : 0; }
  const std::map<uint64_t, uint64_t>& steps() const { return steps_; }
  const std::map<uint64_t, uint64_t>& holds() const { return holds_; }
  // `count` a second of the refreshes' time.
  double per_second(uint64_t count) const;
  // "steps 1x5000 2x833, held 1x5833, 60.0 shown/s, 10.1 dropped/s, pacing
  // error 14.3 ms (age 0.0..14.3 mean 7.1 ms), latency max 16.7 ms mean 8.3 ms".
  std::string summary() const;

 private:
  uint64_t refreshes_ = 0, shown_ = 0, dropped_ = 0, out_of_order_ = 0;
  Time first_ = 0, last_ = 0;
  bool any_ = false;
  uint64_t last_retrace_ = 0, held_ = 0;
  int64_t min_age_ = 0, max_age_ = 0;
  __int128 sum_age_ = 0;
  std::map<uint64_t, uint64_t> steps_, holds_;
  std::deque<PresentPicker::Made> waiting_;  // made, not yet seen
  uint64_t latencies_ = 0;
  Time max_latency_ = 0;
  unsigned __int128 sum_latency_ = 0;
};

}  // namespace pc
