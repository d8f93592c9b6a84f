/*
 * Maps names to Presentation modes, gives a simulated display's refresh times, picks the frame
 * each refresh shows, and tallies the pacing. The host calls frame_made for each retrace in order
 * and pick at each refresh. pick drops the frames older than the one it returns, so the shown
 * frame stays first in kept_. PacingTally takes the frames made (for the latency) and each refresh
 * with the frame picked; summary formats its counts.
 */
#include "host/present_picker.h"

#include <cstdio>

namespace pc {

namespace {
constexpr const char* kPresentationNames[] = {"auto", "vsync", "immediate"};
}  // namespace

bool presentation_named(const std::string& name, Presentation& out) {
  // The names are in the enum's order, so the index is the value.
  for (int i = 0; i < 3; ++i) {
    if (name != kPresentationNames[i]) continue;
    out = static_cast<Presentation>(i);
    return true;
  }
  return false;
}

const char* presentation_name(Presentation p) { return kPresentationNames[static_cast<int>(p)]; }

Time RefreshClock::at(uint64_t i) const {
  // The 128-bit product keeps i x kSecond x 1000 from overflowing. With a second of 1e9 ns at
  // 60000 mHz, refresh 3 is 3e12 / 60000 = 50,000,000 ns after phase_.
  return phase_ + static_cast<Time>(static_cast<unsigned __int128>(i) * kSecond * 1000 / millihertz_);
}

uint64_t RefreshClock::first_at_or_after(Time t) const {
  if (t <= phase_) return 0;
  // An estimate from the period, then the exact answer by at() itself.
  uint64_t i = static_cast<uint64_t>(static_cast<unsigned __int128>(t - phase_) * millihertz_ / (kSecond * 1000));
  while (i > 0 && at(i - 1) >= t) --i;
  while (at(i) < t) ++i;
  return i;
}

void PresentPicker::frame_made(uint64_t retrace, Time at) {
  // When all slots are full, the oldest frame is shifted out to make room.
  if (count_ == kSlots) {
    for (int i = 1; i < kSlots; ++i) kept_[i - 1] = kept_[i];
    --count_;
  }
  kept_[count_++] = {retrace, at};
}

bool PresentPicker::pick(Time at, Made& shown) {
  int newest = -1;
  // kept_ is in time order, so the loop stops at the first frame made after `at`.
  for (int i = 0; i < count_ && kept_[i].at <= at; ++i) newest = i;
  if (newest < 0) return false;
  shown = kept_[newest];
  // The older ones will never be shown again.
  for (int i = newest; i < count_; ++i) kept_[i - newest] = kept_[i];
  count_ -= newest;
  return true;
}

void PacingTally::made(const PresentPicker::Made& frame) {
  constexpr size_t kMostWaiting = 1024;  // a display that never refreshes: forget the oldest
  // Caps the deque at kMostWaiting.
  if (waiting_.size() == kMostWaiting) waiting_.pop_front();
  waiting_.push_back(frame);
}

void PacingTally::refresh(Time at, const PresentPicker::Made& shown) {
  ++refreshes_;
  // Every frame waiting up to the shown retrace is now visible. Its latency runs from its time to
  // this refresh, or is 0 when the refresh came first.
  while (!waiting_.empty() && waiting_.front().retrace <= shown.retrace) {
    const Time latency = at > waiting_.front().at ? at - waiting_.front().at : 0;
    waiting_.pop_front();
    ++latencies_;
    sum_latency_ += latency;
    if (latency > max_latency_) max_latency_ = latency;
  }
  if (!any_) {
    first_ = at;
    any_ = true;
    ++shown_;
    held_ = 1;
  } else if (shown.retrace == last_retrace_) {
    ++held_;
  } else {
    // A backward retrace counts only as out of order. For example, from last 10 to shown 12,
    // steps_[2] grows and dropped_ grows by 1. holds_ records how long the previous frame stayed
    // up.
    if (shown.retrace < last_retrace_) {
      ++out_of_order_;
    } else {
      ++steps_[shown.retrace - last_retrace_];
      dropped_ += shown.retrace - last_retrace_ - 1;
    }
    ++holds_[held_];
    held_ = 1;
    ++shown_;
  }
  last_retrace_ = shown.retrace;
  last_ = at;
  // The age is signed: it is negative when the frame's time is after the refresh.
  const int64_t age = static_cast<int64_t>(at) - static_cast<int64_t>(shown.at);
  if (refreshes_ == 1 || age < min_age_) min_age_ = age;
  if (refreshes_ == 1 || age > max_age_) max_age_ = age;
  sum_age_ += age;
}

double PacingTally::per_second(uint64_t count) const {
  // N refreshes span N - 1 periods from the first to the last; the last's
  // own period counts too.
  if (last_ <= first_) return 0;
  // last_ > first_ implies at least two refreshes. For example, 61 refreshes spanning 1 s give a
  // span of 61/60 s, and 61 shown frames then give 60 shown/s.
  const double span = static_cast<double>(last_ - first_) * refreshes_ / (refreshes_ - 1);
  return static_cast<double>(count) * kSecond / span;
}

std::string PacingTally::summary() const {
  auto table = [](const std::map<uint64_t, uint64_t>& counts) {
    std::string out;
    for (const auto& [size, n] : counts)
      out += (out.empty() ? "" : " ") + std::to_string(size) + "x" + std::to_string(n);
    return out.empty() ? std::string("none") : out;
  };
  char figures[240];
  std::snprintf(figures, sizeof figures,
                "%.1f shown/s, %.1f dropped/s, pacing error %.1f ms (age %.1f..%.1f mean %.1f ms), latency max %.1f ms "
                "mean %.1f ms",
                per_second(shown_), per_second(dropped_), max_error() / 1e6, min_age_ / 1e6, max_age_ / 1e6,
                mean_age() / 1e6, max_latency_ / 1e6, mean_latency() / 1e6);
  std::string out = "steps " + table(steps_) + ", held " + table(holds_) + ", " + figures;
  if (out_of_order_) out += ", " + std::to_string(out_of_order_) + " out of order";
  return out;
}

}  // namespace pc
