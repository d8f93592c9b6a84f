// The ring between the machine and an audio device, and the rules that keep
// it a few milliseconds ahead of the device.
//
// The main thread puts frames in (put), the device's thread takes them
// (take). The ring is kept only a little ahead of the device: enough to ride
// over the gaps between the main thread's hand-overs and its drawing, little
// enough that a sound leaves the ring soon after the card played it. What
// the feed watches is the ring's low water, the frames left just after the
// last take before a hand-over: that is the reserve against the main thread
// being late.
//
// The gaps between hand-overs are a 4 ms step of the machine, or, in a
// window that wakes once a refresh of the display, a whole refresh: then
// the sound of a refresh comes in one go, a little more than a refresh of
// it, and the ring swings by that much between two hand-overs. The owner
// says how long the longest gap is; the device starts with that much more
// silence queued (else its takes before the second hand-over find the ring
// short), and the ring may hold that much more before frames are let go as
// "far ahead" (else every hand-over of a refresh would lose sound).
//
// The machine's clock and the device's crystal drift apart (SDL's file and
// dummy drivers by a percent or more), so a few frames are dropped or
// repeated, spread over the hand-overs, to hold the low water at the
// reserve: the lowest low water over a stretch of takes that holds a few
// gaps (the low water after a single take swings with the phase of takes
// and hand-overs). A take that finds the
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

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>

#include "host/audio_ring.h"

namespace audio_out {

class DeviceFeed {
 public:
  // `rate` frames a second; the device takes `take_frames` at a time; the
  // main thread hands frames over at least every `gap_frames` (0: so often
  // that it does not matter).
  DeviceFeed(int rate, int take_frames, int gap_frames = 0);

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
  // Frames queued for the device now.
  uint64_t queued() const { return ring_.level(); }

  // ---- device thread (and, for the figures, the main thread)
  // Fills `out` with `want` frames, silence for what the ring lacks.
  void take(int16_t* out, size_t want);
  uint64_t short_takes() const { return short_takes_.load(std::memory_order_relaxed); }

 private:
  uint64_t min_reserve() const { return static_cast<uint64_t>(rate_) / 250; }       // 4 ms: a hand-over
  uint64_t max_reserve() const { return static_cast<uint64_t>(rate_) * 3 / 20; }    // 150 ms
  // Times of the reserve's rules, in milliseconds, and as takes of the device.
  static constexpr uint64_t kHoldMs = 7500, kLongestHoldMs = 60000, kShrinkEveryMs = 500;
  uint64_t takes_in(uint64_t ms) const {
    return std::max<uint64_t>(static_cast<uint64_t>(rate_) * ms / 1000 / take_frames_, 1);
  }

  // Takes in a stretch that holds the lowest point of the ring's swing
  // between two hand-overs whatever the phase of the takes: four gaps and a
  // take (one take when the gaps are short).
  uint64_t window_takes() const {
    return gap_frames_ ? (4 * gap_frames_ + take_frames_ - 1) / take_frames_ + 1 : 1;
  }
  void follow_device();
  void push_adjusted(const int16_t* frames, size_t count);
  void push(const int16_t* frames, size_t count);

  int rate_;
  uint64_t take_frames_;
  uint64_t gap_frames_;
  uint64_t reserve_;              // the low water aimed at
  bool started_ = false;
  int64_t low_average_ = 0;       // 16 x frames, smoothed
  bool low_seen_ = false;         // low_average_ has a first value
  uint64_t window_low_ = UINT64_MAX, window_end_ = 0;  // the lowest low water of this stretch; its end, in takes
  int64_t budget_ = 0;            // frames still to drop (> 0) or repeat (< 0)
  uint64_t takes_seen_ = 0, short_seen_ = 0, quiet_since_ = 0;
  uint64_t hold_, next_shrink_ = 0;  // in takes
  uint64_t ahead_sum_ = 0, pushed_ = 0, adjusted_ = 0;
  std::atomic<uint64_t> low_water_{0};  // frames left after the last take
  std::atomic<uint64_t> takes_{0};
  std::atomic<uint64_t> short_takes_{0};
  FrameRing ring_;
};

}  // namespace audio_out
