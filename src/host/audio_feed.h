// The ring between the machine and an audio device, and the rules that keep
// it a few milliseconds ahead of the device.
//
// The main thread puts frames in (put), the device's thread takes them
// (take). The ring is kept only a little ahead of the device: enough to ride
// over the machine's 4 ms steps and the main thread's drawing, little enough
// that a sound leaves the ring soon after the card played it. What the feed
// watches is the ring's low water, the frames left just after a take: that
// is the reserve against the main thread being late. The machine's clock
// and the device's crystal drift apart (SDL's file and dummy drivers by a
// percent or more), so a few frames are dropped or repeated, spread over the
// hand-overs, to hold the low water at the reserve. A take that finds the
// ring short (the main thread woke too late: a loaded machine, a virtual
// machine's timers) widens the reserve by what it missed and a take more, up
// to 150 ms. The wider reserve is held for 7.5 s, so that a machine that
// stalled once and stalls again soon is ridden over, and then halved back
// towards the least every half second: a single stall costs the sound's
// delay for less than ten seconds. A stall that comes back within a minute
// doubles the time the reserve is held (up to a minute).
//
// The device waits for the first sound: the silence before it is put aside,
// and `started()` tells the owner to let the device run.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "host/audio_ring.h"

namespace audio_out {

class DeviceFeed {
 public:
  // `rate` frames a second; the device takes `take_frames` at a time.
  DeviceFeed(int rate, int take_frames);

  // ---- main thread
  void put(const int16_t* frames, size_t count);
  bool started() const { return started_; }
  int rate() const { return rate_; }
  // Frames the feed aims to have queued when the device takes its next ones.
  uint64_t lead() const { return reserve_ + take_frames_; }
  // Frames a frame found queued ahead of it, on average, when it was put.
  double mean_ahead() const { return pushed_ ? static_cast<double>(ahead_sum_) / pushed_ : 0; }
  // Frames dropped or repeated to follow the device.
  uint64_t adjusted() const { return adjusted_; }

  // ---- device thread (and, for the figures, the main thread)
  // Fills `out` with `want` frames, silence for what the ring lacks.
  void take(int16_t* out, size_t want);
  uint64_t short_takes() const { return short_takes_.load(std::memory_order_relaxed); }

 private:
  uint64_t min_reserve() const { return static_cast<uint64_t>(rate_) / 250; }       // 4 ms: a hand-over
  uint64_t max_reserve() const { return static_cast<uint64_t>(rate_) * 3 / 20; }    // 150 ms
  // In takes, at 5 ms a take.
  static constexpr uint64_t kHoldTakes = 1500;       // 7.5 s
  static constexpr uint64_t kLongestHold = 12000;    // 60 s
  static constexpr uint64_t kShrinkEvery = 100;      // 0.5 s

  void follow_device();
  void push_adjusted(const int16_t* frames, size_t count);
  void push(const int16_t* frames, size_t count);

  int rate_;
  uint64_t take_frames_;
  uint64_t reserve_;              // the low water aimed at
  bool started_ = false;
  int64_t low_average_ = 0;       // 16 x frames, smoothed
  int64_t budget_ = 0;            // frames still to drop (> 0) or repeat (< 0)
  uint64_t takes_seen_ = 0, short_seen_ = 0, quiet_since_ = 0;
  uint64_t hold_ = kHoldTakes, next_shrink_ = 0;  // in takes
  uint64_t ahead_sum_ = 0, pushed_ = 0, adjusted_ = 0;
  std::atomic<uint64_t> low_water_{0};  // frames left after the last take
  std::atomic<uint64_t> takes_{0};
  std::atomic<uint64_t> short_takes_{0};
  FrameRing ring_;
};

}  // namespace audio_out
