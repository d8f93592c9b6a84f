// The window host's pacing against a made-up real clock: a machine with an
// event every half millisecond, a real clock that moves by the host's sleeps
// and by the work each step costs, and a stall of a second in the middle.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "host/real_clock.h"

namespace {

using pc::Time;
constexpr Time kMs = 1000000;

TEST(PlatformRealClockTest, NotDueYetSleepsAtMostASlice) {
  struct Case {
    Time machine, next, real;
    Time sleep;
  } cases[] = {
      {0, 10 * kMs, 0, 4 * kMs},               // far off: one slice
      {0, 5 * kMs, 0, 4 * kMs},                // just beyond the batch
      {0, pc::kNever, 0, 4 * kMs},             // nothing due: a slice, then look again
      {0, 7 * kMs, 2 * kMs + 500000, 4 * kMs},
  };
  for (const Case& c : cases) {
    const pc::PaceStep s = pc::pace_step(c.machine, c.next, c.real);
    EXPECT_FALSE(s.run) << c.next;
    EXPECT_EQ(s.sleep, c.sleep) << c.next;
  }
}

TEST(PlatformRealClockTest, RunsAheadWithinTheBatchOneEventAtATime) {
  struct Case {
    Time machine, next, real;
  } cases[] = {
      {0, 4 * kMs, 0},             // the batch's last event runs at once
      {0, 1, 0},                   // the next nanosecond
      {10 * kMs, 11 * kMs, 50 * kMs},   // behind: to the next event, not to the real clock
      {10 * kMs, 11 * kMs, 111 * kMs},  // exactly as far behind as allowed
  };
  for (const Case& c : cases) {
    const pc::PaceStep s = pc::pace_step(c.machine, c.next, c.real);
    EXPECT_TRUE(s.run) << c.next;
    EXPECT_EQ(s.target, c.next) << c.next;
    EXPECT_EQ(s.let_go, 0u) << c.next;
  }
}

TEST(PlatformRealClockTest, AfterAStallTheTimeBeyondTheLagIsLetGo) {
  const pc::PaceStep s = pc::pace_step(10 * kMs, 11 * kMs, 1011 * kMs);
  EXPECT_TRUE(s.run);
  EXPECT_EQ(s.target, 11 * kMs);
  EXPECT_EQ(s.let_go, 900 * kMs);
}

// Two seconds of a machine with an event every 0.5 ms, each step costing
// 0.1 ms of real time, the process stopped for a second at real 0.5 s.
TEST(PlatformRealClockTest, ASimulatedRunKeepsPaceCatchesUpAndLetsAStallGo) {
  const Time period = kMs / 2, cost = kMs / 10;
  Time machine = 0, real = 0, slip = 0;
  bool stalled = false;
  Time max_ahead = 0, max_behind_after_catch_up = 0, biggest_step = 0;
  int steps = 0;
  while (machine < 2000 * kMs) {
    if (!stalled && real >= 500 * kMs) {
      real += 1000 * kMs;
      stalled = true;
    }
    const Time next = (machine / period + 1) * period;
    const Time seen = real - slip;  // the real clock in machine time
    const pc::PaceStep s = pc::pace_step(machine, next, seen);
    if (!s.run) {
      ASSERT_GT(s.sleep, 0u);
      ASSERT_LE(s.sleep, 4 * kMs);
      real += s.sleep;
      continue;
    }
    slip += s.let_go;
    biggest_step = std::max(biggest_step, s.target - machine);
    machine = s.target;
    real += cost;
    ++steps;
    const Time now = real - slip;
    if (machine > now) max_ahead = std::max(max_ahead, machine - now);
    if (stalled && now > machine) max_behind_after_catch_up = std::max(max_behind_after_catch_up, now - machine);
  }
  EXPECT_EQ(biggest_step, period) << "every event is stepped to, none skipped";
  EXPECT_LE(max_ahead, 4 * kMs) << "never more than the batch ahead";
  EXPECT_LE(max_behind_after_catch_up, 100 * kMs + period + cost) << "after the stall at most the lag behind";
  EXPECT_GE(slip, 890 * kMs) << "the stall's time beyond the lag is let go";
  EXPECT_LE(slip, 1000 * kMs);
  EXPECT_EQ(steps, 4000);
}

// Paced by the display: what is due within the limit runs at once, what
// lies beyond it waits for the next refresh, and no sleep outlasts the
// window's event serving.
TEST(PlatformRealClockTest, PacedStepsRunToTheLimitAndSleepUntilTheRefresh) {
  struct Case {
    Time machine, next, real, limit, wake;
    bool run;
    Time target_or_sleep;
  } cases[] = {
      {0, 15 * kMs, 0, 18 * kMs, 16 * kMs, true, 15 * kMs},  // well past the batch, within the limit
      {0, 19 * kMs, 0, 18 * kMs, 16 * kMs, false, 16 * kMs},  // beyond it: until the refresh
      {0, pc::kNever, 0, 18 * kMs, 16 * kMs, false, 16 * kMs},
      {0, 3 * kMs, 0, 1 * kMs, 16 * kMs, true, 3 * kMs},      // never less than the batch ahead
      {0, 50 * kMs, 0, 18 * kMs, 40 * kMs, false, 20 * kMs},  // a slow display: events still served
      {0, 50 * kMs, 17 * kMs, 18 * kMs, 16 * kMs, false, 0},  // the refresh is due: no sleep
      {5 * kMs, 5 * kMs, 0, 18 * kMs, 16 * kMs, true, 5 * kMs},
  };
  for (const Case& c : cases) {
    const pc::PaceStep s = pc::paced_step(c.machine, c.next, c.real, c.limit, c.wake);
    EXPECT_EQ(s.run, c.run) << c.next;
    EXPECT_EQ(s.run ? s.target : s.sleep, c.target_or_sleep) << c.next;
  }
}

// Two seconds of the same machine on a 60 Hz display: the host wakes about
// once a refresh, the frame of every refresh is made by then, and every event
// is still stepped to.
TEST(PlatformRealClockTest, APacedRunWakesOnceARefreshWithTheFrameReady) {
  const Time period = kMs / 2, cost = kMs / 100, refresh = pc::kSecond / 60, margin = 2 * kMs;
  Time machine = 0, real = 0, next_refresh = refresh;
  int sleeps = 0, refreshes = 0;
  Time biggest_step = 0;
  while (machine < 2000 * kMs) {
    if (real >= next_refresh) {
      ASSERT_GE(machine, next_refresh) << "the frame of refresh " << refreshes << " was not made in time";
      next_refresh += refresh;
      ++refreshes;
    }
    const Time next = (machine / period + 1) * period;
    const pc::PaceStep s = pc::paced_step(machine, next, real, next_refresh + margin, next_refresh);
    if (!s.run) {
      real += s.sleep;
      ++sleeps;
      continue;
    }
    biggest_step = std::max(biggest_step, s.target - machine);
    machine = s.target;
    real += cost;
  }
  EXPECT_EQ(biggest_step, period);
  EXPECT_GE(refreshes, 110);
  EXPECT_LE(sleeps, 2 * 62) << "about one wake-up a refresh";
}

}  // namespace

// How late the window's sound leaves the ring against the real clock: a
// hand-over's newest frame leaves once the device has taken what is queued
// (itself the last) and the frames held back after it, and belongs `ahead`
// after now. At 48 kHz, 48 frames are a millisecond.
TEST(PlatformRealClockTest, SoundDelayIsTheRingLessTheMachinesLead) {
  struct Case {
    uint64_t queued, held_back;
    int64_t ahead;  // ns
    double late_ms;
  } cases[] = {
      {480, 0, 0, 10},                    // nothing ahead: the ring's depth
      {480, 16, 0, 10 + 16 / 48.0},       // and the frames held back
      {1248, 16, 18 * 1000000, 26 + 16 / 48.0 - 18},  // a refresh made ahead waits for its time: no delay
      {96, 0, -20 * 1000000, 22},         // behind after a stall: late by that too
  };
  for (const auto& c : cases) {
    pc::SoundDelay d;
    d.hand_over(100, c.queued, 48000, c.held_back, c.ahead);
    EXPECT_NEAR(d.mean_ms(), c.late_ms, 1e-3) << c.queued << " queued, " << c.ahead << " ns ahead";
    EXPECT_NEAR(d.worst_ms(), c.late_ms, 1e-3);
  }
  // The mean is over frames, the worst over hand-overs; nothing handed over
  // counts for nothing.
  pc::SoundDelay d;
  d.hand_over(300, 480, 48000, 0, 0);   // 10 ms
  d.hand_over(100, 960, 48000, 0, 0);   // 20 ms
  d.hand_over(0, 4800, 48000, 0, 0);    // no frames: not counted
  EXPECT_NEAR(d.mean_ms(), 12.5, 1e-3);
  EXPECT_NEAR(d.worst_ms(), 20, 1e-3);
}
