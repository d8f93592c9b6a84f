// The present picker against simulated displays: the machine's frames at its
// own retraces (made up to 4 ms before their time, as the window host's
// machine runs ahead), a display's refreshes at an exact period, 10 000 of
// them, and what each refresh shows.
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <vector>

#include "host/present_picker.h"
#include "pc/display.h"

namespace {

using pc::PresentPicker;
using pc::Time;

constexpr int kRefreshes = 10000;
constexpr Time kRunAhead = 4000000;

// The retrace shown at each of kRefreshes refreshes of a display of
// `millihertz`, every frame's retrace and time also checked against the
// rule: the newest frame made at or before the refresh.
std::vector<uint64_t> shown_retraces(uint64_t millihertz) {
  const pc::RefreshClock display(millihertz, 0);
  PresentPicker picker;
  std::vector<uint64_t> shown;
  uint64_t next = 0;  // the next retrace the machine makes
  for (int i = 0; i < kRefreshes; ++i) {
    const Time t = display.at(i);
    while (pc::retrace_start(next) <= t + kRunAhead) {
      picker.frame_made(next, pc::retrace_start(next));
      ++next;
    }
    PresentPicker::Made m;
    EXPECT_TRUE(picker.pick(t, m)) << "refresh " << i;
    EXPECT_LE(m.at, t) << "refresh " << i << ": a frame shown before its retrace";
    EXPECT_GT(pc::retrace_start(m.retrace + 1), t) << "refresh " << i << ": a newer frame was due";
    shown.push_back(m.retrace);
  }
  return shown;
}

struct Rhythm {
  std::vector<uint64_t> steps;      // between successive different retraces shown
  std::vector<uint64_t> holds;      // refreshes each retrace stayed (the last run left out)
  std::vector<int> step_refreshes;  // the refresh of each step
};

Rhythm rhythm_of(const std::vector<uint64_t>& shown) {
  Rhythm r;
  uint64_t held = 1;
  for (size_t i = 1; i < shown.size(); ++i) {
    if (shown[i] == shown[i - 1]) {
      ++held;
      continue;
    }
    r.steps.push_back(shown[i] - shown[i - 1]);
    r.step_refreshes.push_back(static_cast<int>(i));
    r.holds.push_back(held);
    held = 1;
  }
  return r;
}

struct Display {
  const char* name;
  uint64_t millihertz;
};
constexpr Display kDisplays[] = {{"50 Hz", 50000},   {"60 Hz", 60000},   {"70.086 Hz", 70086},
                                 {"75 Hz", 75000},   {"120 Hz", 120000}, {"144 Hz", 144000}};
constexpr uint64_t kMachineMillihertz = 70086;

TEST(PlatformPresentPickerTest, NoFrameIsShownOutOfOrder) {
  for (const Display& d : kDisplays) {
    const std::vector<uint64_t> shown = shown_retraces(d.millihertz);
    for (size_t i = 1; i < shown.size(); ++i) ASSERT_GE(shown[i], shown[i - 1]) << d.name << ", refresh " << i;
  }
}

// Slower than the machine: every step is k or k + 1 retraces, and the
// longer steps come at a steady rhythm (the refreshes between them differ by
// one at most).
TEST(PlatformPresentPickerTest, SlowDisplaysDropFramesEvenly) {
  for (const Display& d : kDisplays) {
    if (d.millihertz >= kMachineMillihertz) continue;
    const Rhythm r = rhythm_of(shown_retraces(d.millihertz));
    const uint64_t k = kMachineMillihertz / d.millihertz;
    ASSERT_EQ(r.steps.size(), static_cast<size_t>(kRefreshes - 1)) << d.name << ": a refresh showed no new frame";
    std::set<int> gaps;
    int last_long = -1;
    for (size_t i = 0; i < r.steps.size(); ++i) {
      ASSERT_TRUE(r.steps[i] == k || r.steps[i] == k + 1) << d.name << ": a step of " << r.steps[i];
      if (r.steps[i] != k + 1) continue;
      if (last_long >= 0) gaps.insert(r.step_refreshes[i] - last_long);
      last_long = r.step_refreshes[i];
    }
    ASSERT_FALSE(gaps.empty()) << d.name;
    EXPECT_LE(*gaps.rbegin() - *gaps.begin(), 1) << d.name << ": the longer steps come unevenly";
  }
}

// Faster than the machine: every retrace is shown, each for n or n + 1
// refreshes.
TEST(PlatformPresentPickerTest, FastDisplaysShowEveryFrameForASteadyTime) {
  for (const Display& d : kDisplays) {
    if (d.millihertz <= kMachineMillihertz) continue;
    const Rhythm r = rhythm_of(shown_retraces(d.millihertz));
    const uint64_t n = d.millihertz / kMachineMillihertz;
    for (uint64_t step : r.steps) ASSERT_EQ(step, 1u) << d.name << ": a retrace skipped";
    for (uint64_t held : r.holds) ASSERT_TRUE(held == n || held == n + 1) << d.name << ": held for " << held;
  }
}

TEST(PlatformPresentPickerTest, AtTheMachinesRateEveryFrameIsShownOnce) {
  const std::vector<uint64_t> shown = shown_retraces(kMachineMillihertz);
  for (size_t i = 0; i < shown.size(); ++i) ASSERT_EQ(shown[i], i);
}

// A frame made ahead of its time waits; one that never came leaves the
// refresh without a frame, and frames let go after a stall are not shown.
TEST(PlatformPresentPickerTest, KeepsFramesUntilTheirTime) {
  PresentPicker picker;
  PresentPicker::Made m;
  EXPECT_FALSE(picker.pick(100, m));
  picker.frame_made(7, 100);
  picker.frame_made(8, 200);
  EXPECT_FALSE(picker.pick(99, m));
  ASSERT_TRUE(picker.pick(150, m));
  EXPECT_EQ(m.retrace, 7u);
  ASSERT_TRUE(picker.pick(200, m));
  EXPECT_EQ(m.retrace, 8u);
  picker.frame_made(9, 300);
  picker.clear();
  EXPECT_FALSE(picker.pick(400, m));
}

// The figures of a made-up run: retraces 1 1 2 4 4 4 5 at refreshes 10 ns
// apart, retrace 3 made and never shown.
TEST(PlatformPresentPickerTest, TallyCountsStepsHoldsDropsAndLatency) {
  pc::PacingTally tally;
  const uint64_t shown[] = {1, 1, 2, 4, 4, 4, 5};
  const Time made_at[] = {0, 7, 12, 27, 47};  // retraces 1..5
  for (uint64_t r = 1; r <= 5; ++r) tally.made({r, made_at[r - 1]});
  for (int i = 0; i < 7; ++i) tally.refresh(10 + 10 * i, {shown[i], made_at[shown[i] - 1]});
  EXPECT_EQ(tally.refreshes(), 7u);
  EXPECT_EQ(tally.shown(), 4u);
  EXPECT_EQ(tally.dropped(), 1u);
  EXPECT_EQ(tally.out_of_order(), 0u);
  EXPECT_EQ(tally.steps(), (std::map<uint64_t, uint64_t>{{1, 2}, {2, 1}}));
  EXPECT_EQ(tally.holds(), (std::map<uint64_t, uint64_t>{{2, 1}, {1, 1}, {3, 1}}));
  EXPECT_EQ(tally.min_age(), 10);       // retrace 1, made at 0, shown at 10
  EXPECT_EQ(tally.max_age(), 33);       // retrace 4, made at 27, still up at 60
  EXPECT_EQ(tally.max_error(), 23u);
  EXPECT_EQ(tally.max_latency(), 28u);  // retrace 3, made at 12, first passed at 40
  EXPECT_DOUBLE_EQ(tally.per_second(7), 1e8);  // 7 refreshes, 10 ns each
  tally.refresh(80, {3, 12});
  EXPECT_EQ(tally.out_of_order(), 1u);
}

// The simulated display's refreshes come at its exact period, and the first
// refresh at or after a time is found from any time.
TEST(PlatformPresentPickerTest, RefreshClockFindsTheNextRefresh) {
  const pc::RefreshClock display(60000, 1000);
  EXPECT_EQ(display.at(0), 1000u);
  EXPECT_EQ(display.at(60), 1000u + pc::kSecond);
  for (Time t : {Time{0}, Time{1000}, Time{1001}, display.at(7), display.at(7) + 1, display.at(12345) - 1}) {
    const uint64_t i = display.first_at_or_after(t);
    EXPECT_GE(display.at(i), t);
    if (i > 0) {
      EXPECT_LT(display.at(i - 1), t);
    }
  }
}

}  // namespace
