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

DeviceFeed::DeviceFeed(int rate, int take_frames)
    : rate_(rate), take_frames_(static_cast<uint64_t>(take_frames)), reserve_(min_reserve()) {}

void DeviceFeed::put(const int16_t* frames, size_t count) {
  if (!started_) {
    if (!sounds(frames, count)) return;
    static const int16_t silence[2 * 1024] = {};
    for (uint64_t left = lead(); left > 0;) {
      const size_t n = static_cast<size_t>(std::min<uint64_t>(left, 1024));
      push(silence, n);
      left -= n;
    }
    push(frames, count);
    started_ = true;
    return;
  }
  if (ring_.level() > 2 * lead()) {
    // Far ahead: the machine is catching up after a stall, or the device
    // lost time. The frames are let go until the ring is back near the lead.
    adjusted_ += count;
    return;
  }
  follow_device();
  push_adjusted(frames, count);
}

// At every new take: the low water, smoothed over some eight takes, against
// the reserve; half of the difference is made up over the next
// hand-overs.
void DeviceFeed::follow_device() {
  const uint64_t seen = takes_.load(std::memory_order_acquire);
  if (seen == takes_seen_) return;
  takes_seen_ = seen;
  const uint64_t short_now = short_takes();
  if (short_now != short_seen_) {
    // What the device missed, and a take more; held the longer, the sooner
    // the last stall was.
    reserve_ = std::min(reserve_ + (short_now - short_seen_ + 1) * take_frames_, max_reserve());
    const bool again = short_seen_ != 0 && seen - quiet_since_ < kLongestHold;
    hold_ = again ? std::min(2 * hold_, kLongestHold) : kHoldTakes;
    short_seen_ = short_now;
    quiet_since_ = seen;
  } else if (reserve_ > min_reserve() && seen - quiet_since_ >= hold_ && seen >= next_shrink_) {
    // Halving leaves the ring within twice the new lead, so it is narrowed
    // by the frames spread over the hand-overs, never by a dropped chunk.
    next_shrink_ = seen + kShrinkEvery;
    reserve_ = min_reserve() + (reserve_ - min_reserve()) / 2;
  }
  const int64_t low = static_cast<int64_t>(low_water_.load(std::memory_order_relaxed));
  low_average_ += (low * 16 - low_average_) / 8;
  // The low water wanders by up to a hand-over with the phase of puts and
  // takes: from the reserve to 2 ms above it nothing is done.
  const int64_t above = low_average_ / 16 - static_cast<int64_t>(reserve_);
  const int64_t slack = rate_ / 500;
  const int64_t beyond = above < 0 ? above : above > slack ? above - slack : 0;
  budget_ = std::clamp<int64_t>(beyond / 2, -48, 48);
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
