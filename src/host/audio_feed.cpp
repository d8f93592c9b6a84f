#include "host/audio_feed.h"

#include <algorithm>
#include <cstring>

namespace audio_out {

namespace {

bool sounds(const int16_t* frames, size_t count) {
  for (size_t i = 0; i < 2 * count; ++i)
    if (frames[i]) return true;
  return false;
}

}  // namespace

DeviceFeed::DeviceFeed(int rate, int take_frames, int gap_frames)
    : rate_(rate),
      take_frames_(static_cast<uint64_t>(take_frames)),
      gap_frames_(static_cast<uint64_t>(std::max(gap_frames, 0))),
      reserve_(min_reserve()),
      hold_(takes_in(kHoldMs)) {}

void DeviceFeed::put(const int16_t* frames, size_t count) {
  if (!started_) {
    if (!sounds(frames, count)) return;
    static const int16_t silence[2 * 1024] = {};
    for (uint64_t left = lead() + gap_frames_; left > 0;) {
      const size_t n = static_cast<size_t>(std::min<uint64_t>(left, 1024));
      push(silence, n);
      left -= n;
    }
    push(frames, count);
    started_ = true;
    return;
  }
  if (ring_.level() > 2 * lead() + gap_frames_) {
    // Far ahead: the machine is catching up after a stall, or the device
    // lost time. The frames are let go until the ring is back near the lead.
    adjusted_ += count;
    return;
  }
  follow_device();
  push_adjusted(frames, count);
}

// At every new take: the low water, smoothed, against the reserve; half of
// the difference is made up over the next hand-overs.
void DeviceFeed::follow_device() {
  const uint64_t seen = takes_.load(std::memory_order_acquire);
  if (seen == takes_seen_) return;
  takes_seen_ = seen;
  const uint64_t short_now = short_takes();
  if (short_now != short_seen_) {
    // What the device missed, and a take more; held the longer, the sooner
    // the last stall was.
    reserve_ = std::min(reserve_ + (short_now - short_seen_ + 1) * take_frames_, max_reserve());
    const bool again = short_seen_ != 0 && seen - quiet_since_ < takes_in(kLongestHoldMs);
    hold_ = again ? std::min(2 * hold_, takes_in(kLongestHoldMs)) : takes_in(kHoldMs);
    short_seen_ = short_now;
    quiet_since_ = seen;
  } else if (reserve_ > min_reserve() && seen - quiet_since_ >= hold_ && seen >= next_shrink_) {
    // Halving leaves the ring within twice the new lead, so it is narrowed
    // by the frames spread over the hand-overs, never by a dropped chunk.
    next_shrink_ = seen + takes_in(kShrinkEveryMs);
    reserve_ = min_reserve() + (reserve_ - min_reserve()) / 2;
  }
  // The lowest low water over a stretch of takes long enough to hold the
  // lowest point of a swing of the ring whatever the phase of the takes
  // against the hand-overs (one take when hand-overs come every few ms).
  window_low_ = std::min(window_low_, low_water_.load(std::memory_order_relaxed));
  if (seen < window_end_) return;
  const uint64_t takes = window_takes();
  window_end_ = seen + takes;
  const int64_t low = static_cast<int64_t>(window_low_);
  window_low_ = UINT64_MAX;
  // One take's low water swings with the phase of puts and takes: it is
  // smoothed over some eight takes. A stretch's lowest is steady: it needs
  // little smoothing, and much would act on old news (the frames dropped
  // meanwhile) and run the ring dry.
  const int64_t weight = takes > 1 ? 1 : 8;
  low_average_ = low_seen_ ? low_average_ + (low * 16 - low_average_) / weight : low * 16;
  low_seen_ = true;
  // The low water wanders by up to a hand-over with the phase of puts and
  // takes: from the reserve to 2 ms above it nothing is done (and a quarter
  // of a take more for a stretch's lowest, which wanders with the phase of
  // the takes against the stretch; less lets the feed drop and repeat by
  // turns, more keeps the sound later than it need be).
  const int64_t above = low_average_ / 16 - static_cast<int64_t>(reserve_);
  const int64_t slack = rate_ / 500 + (takes > 1 ? static_cast<int64_t>(take_frames_) / 4 : 0);
  const int64_t beyond = above < 0 ? above : above > slack ? above - slack : 0;
  const int64_t most = 48 * static_cast<int64_t>(takes);
  budget_ = std::clamp<int64_t>(takes > 1 ? beyond : beyond / 2, -most, most);
}

// Pushes the frames less (budget > 0) or plus (budget < 0) up to a tenth of
// them.
void DeviceFeed::push_adjusted(const int16_t* frames, size_t count) {
  const int64_t most = static_cast<int64_t>(count / 10);
  const int64_t k = std::clamp(budget_, -most, most);
  budget_ -= k;
  adjusted_ += static_cast<uint64_t>(k < 0 ? -k : k);
  spread_adjust(count, k, [&](size_t from, size_t n) { push(frames + 2 * from, n); });
}

void DeviceFeed::push(const int16_t* frames, size_t count) {
  // Frame i of a hand-over leaves the ring after the level's frames and the
  // i before it: the mean of that is the ring's delay.
  const uint64_t level = ring_.level();
  const size_t n = ring_.push(frames, count);
  ahead_sum_ += n * level + n * (n - (n > 0)) / 2;
  pushed_ += n;
}

void DeviceFeed::take(int16_t* out, size_t want) {
  const size_t n = ring_.pop(out, want);
  if (n < want) {
    std::memset(out + 2 * n, 0, (want - n) * 4);
    short_takes_.fetch_add(1, std::memory_order_relaxed);
  }
  low_water_.store(ring_.available(), std::memory_order_relaxed);
  takes_.fetch_add(1, std::memory_order_release);
}

}  // namespace audio_out
