// The feed that keeps the sound a few milliseconds ahead of the audio
// device, run in simulated time: the machine hands over what it made every
// few milliseconds (or, as the window paced by the display does, once a
// refresh, running a little past the next one), the device takes 240 frames
// every 5 ms of its own clock (or more, less often).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "host/audio_feed.h"

namespace {

constexpr int kRate = 48000;
constexpr int kTake = 240;

struct FeedRun {
  uint64_t short_takes_after_start;
  double mean_ahead;
  uint64_t adjusted;
  uint64_t frames_put;
};

// `device_speed`: the device's clock against the machine's (1.02: 2 % fast).
// `pauses`: times (ms) at which the machine hands nothing over for `pause_ms`.
// `hand_over_us`: how often the machine hands its frames over; `ahead_us`:
// how far past that moment the machine has made them; `take`: the device's
// frames at a time. The feed is told the longest gap between hand-overs.
// The machine's steps within a hand-over each put their part: `piece`
// frames at a time. The first `silent_us` of sound are silence.
struct Pacing {
  uint64_t hand_over_us = 4000;
  uint64_t ahead_us = 0;
  int take = kTake;
  size_t piece = 1024;
  uint64_t silent_us = 0;
};
// What the feed is told: the gap between hand-overs when it is longer than
// the machine's steps.
int gap_frames(const Pacing& pacing) {
  return pacing.hand_over_us > 4000 ? static_cast<int>(pacing.hand_over_us * kRate / 1000000) : 0;
}

FeedRun simulate(double seconds, double device_speed, std::vector<int> pauses = {}, int pause_ms = 0,
                 Pacing pacing = {}) {
  const uint64_t hand_over_us = pacing.hand_over_us;
  const int gap = gap_frames(pacing);
  audio_out::DeviceFeed feed(kRate, pacing.take, gap);
  std::vector<int16_t> chunk(2 * 4096, 1000), silence(2 * 4096, 0), out(2 * static_cast<size_t>(pacing.take));
  const double take_every_us = 1e6 * pacing.take / kRate / device_speed;
  double next_take = 0;
  uint64_t put_until_us = 0;  // the machine's sound is made up to here
  FeedRun r{};
  for (uint64_t us = 0; us < static_cast<uint64_t>(seconds * 1e6); us += 100) {
    bool paused = false;
    for (int p : pauses) paused |= us >= static_cast<uint64_t>(p) * 1000 && us < static_cast<uint64_t>(p + pause_ms) * 1000;
    if (!paused && us % hand_over_us == 0 && us + pacing.ahead_us > put_until_us) {
      // Everything since the last hand-over, as a machine catching up does.
      const size_t n = static_cast<size_t>((us + pacing.ahead_us - put_until_us) * kRate / 1000000);
      const uint64_t first = put_until_us * kRate / 1000000, sounding = pacing.silent_us * kRate / 1000000;
      for (size_t done = 0; done < n;) {
        size_t part = std::min<size_t>(n - done, pacing.piece);
        const bool silent = first + done < sounding;
        if (silent) part = static_cast<size_t>(std::min<uint64_t>(part, sounding - first - done));
        feed.put(silent ? silence.data() : chunk.data(), part);
        done += part;
      }
      r.frames_put += n;
      put_until_us += n * 1000000 / kRate;
    }
    if (feed.started() && us >= next_take) {
      const uint64_t before = feed.short_takes();
      feed.take(out.data(), static_cast<size_t>(pacing.take));
      r.short_takes_after_start += feed.short_takes() - before;
      next_take += take_every_us;
    } else if (!feed.started()) {
      next_take = static_cast<double>(us);
    }
  }
  r.mean_ahead = feed.mean_ahead();
  r.adjusted = feed.adjusted();
  return r;
}

TEST(PlatformAudioFeedTest, HoldsAFewMillisecondsWhateverTheDevicesClock) {
  // Hand-overs every 2 or 4 ms (the machine's steps), or once a refresh of a
  // 60 Hz display with the machine 2 ms past the next one; the device takes
  // 5 ms or 20 ms at a time.
  const struct {
    double speed;
    Pacing pacing;
  } cases[] = {{1.0, {4000, 0, kTake}},     {0.98, {4000, 0, kTake}},      {1.02, {4000, 0, kTake}},
               {0.95, {4000, 0, kTake}},    {1.0, {2000, 0, kTake}},       {1.02, {2000, 0, kTake}},
               {1.0, {16700, 18700, kTake}}, {0.97, {16700, 18700, kTake}}, {1.02, {16700, 18700, kTake}},
               {1.0, {16700, 18700, 480}},   {0.97, {16700, 18700, 480}},   {1.02, {16700, 18700, 480}},
               {1.0, {16700, 18700, 960}},   {0.97, {16700, 18700, 960}},   {1.02, {16700, 18700, 960}},
               // The refresh's sound put a 2 ms step at a time; the first sound
               // at the end of a hand-over, the next a refresh away.
               {1.0, {16700, 18700, kTake, 96}}, {1.0, {16700, 18700, 480, 96}},
               {1.0, {16700, 18700, kTake, 1024, 1017700}}, {1.0, {16700, 18700, 480, 96, 1017700}}};
  for (const auto& c : cases) {
    const double speed = c.speed;
    SCOPED_TRACE(testing::Message() << "device speed " << speed << ", hand-over every " << c.pacing.hand_over_us
                                    << " us in puts of " << c.pacing.piece << ", " << c.pacing.take
                                    << " frames a take, silent for " << c.pacing.silent_us << " us");
    const FeedRun r = simulate(30, speed, {}, 0, c.pacing);
    EXPECT_EQ(r.short_takes_after_start, 0u);
    // A frame waits for the frames handed over before it in its hand-over,
    // a take and the reserve; no more than 10 ms beyond the hand-over.
    const double hand_over_ms = c.pacing.hand_over_us / 1000.0;
    const double most_ms = (c.pacing.hand_over_us > 4000 ? hand_over_ms / 2 + 1000.0 * c.pacing.take / kRate : 0) + 10;
    EXPECT_LT(r.mean_ahead, kRate * most_ms / 1000) << "more than " << most_ms << " ms queued on average";
    // What is dropped or repeated is about the clocks' difference, not more
    // (and the silence of a gap the device starts with, dropped later).
    const double drift = std::abs(1 - speed) * static_cast<double>(r.frames_put);
    EXPECT_LT(static_cast<double>(r.adjusted), drift * 1.3 + 500 + gap_frames(c.pacing));
  }
}

TEST(PlatformAudioFeedTest, AStallWidensTheReserveSoTheNextOneIsRiddenOver) {
  const FeedRun once = simulate(20, 1.0, {5000}, 40);
  EXPECT_GT(once.short_takes_after_start, 0u) << "a 40 ms stall against a few ms of reserve";
  const uint64_t first = simulate(20, 1.0, {5000}, 40).short_takes_after_start;
  const FeedRun twice = simulate(20, 1.0, {5000, 12000}, 40);
  EXPECT_EQ(twice.short_takes_after_start, first) << "the second stall found the ring short too";
}

TEST(PlatformAudioFeedTest, TheDeviceWaitsForTheFirstSound) {
  audio_out::DeviceFeed feed(kRate, kTake);
  std::vector<int16_t> silence(2 * 1024, 0), sound(2 * 96, 7), out(2 * kTake);
  for (int i = 0; i < 100; ++i) feed.put(silence.data(), 1024);
  EXPECT_FALSE(feed.started());
  feed.put(sound.data(), 96);
  ASSERT_TRUE(feed.started());
  // The lead of silence first, then the sound, nothing of the silence before.
  uint64_t silent = 0;
  for (;;) {
    feed.take(out.data(), 1);
    if (out[0]) break;
    ++silent;
    ASSERT_LT(silent, 10000u);
  }
  EXPECT_EQ(silent, feed.lead());
}

// How long sound waits in the feed after a stall of the machine. Each frame
// carries its own number, so the device's side sees the delay of what it
// plays: its time against the time the frame was made. The device keeps its
// own clock; the machine hands over every 4 ms but for the stall.
struct StallRun {
  double delay_before_ms;  // just before the stall
  double delay_after_ms;   // `after_s` after the stall ended
  uint64_t short_takes_after;  // takes that found the ring short once the stall was over
};

StallRun stall(int stall_ms, double after_s) {
  audio_out::DeviceFeed feed(kRate, kTake);
  constexpr uint64_t kStallAt = 5'000'000;  // us
  const uint64_t stall_end = kStallAt + static_cast<uint64_t>(stall_ms) * 1000;
  const uint64_t probe_before = kStallAt - 100'000, probe_after = stall_end + static_cast<uint64_t>(after_s * 1e6);
  std::vector<int16_t> chunk(2 * 1024), out(2 * kTake);
  double next_take = 0;
  uint64_t made = 0;  // frames made by the machine so far
  StallRun r{};
  for (uint64_t us = 0; us < probe_after + 100'000; us += 100) {
    const bool stalled = us >= kStallAt && us < stall_end;
    if (!stalled && us % 4000 == 0) {
      const uint64_t upto = us * kRate / 1000000;
      while (made < upto) {
        const size_t n = static_cast<size_t>(std::min<uint64_t>(upto - made, 1024));
        for (size_t i = 0; i < n; ++i) {
          const uint64_t f = made + i + 1;  // never all zero: the device starts at once
          chunk[2 * i] = static_cast<int16_t>(f & 0x7FFF);
          chunk[2 * i + 1] = static_cast<int16_t>(f >> 15);
        }
        feed.put(chunk.data(), n);
        made += n;
      }
    }
    if (!feed.started() || us < next_take) continue;
    const uint64_t before = feed.short_takes();
    feed.take(out.data(), kTake);
    if (us >= stall_end + 100'000) r.short_takes_after += feed.short_takes() - before;
    next_take += 5000;
    const uint64_t f = static_cast<uint64_t>(static_cast<uint16_t>(out[0])) | static_cast<uint64_t>(out[1]) << 15;
    const double delay = (static_cast<double>(us) - static_cast<double>(f) * 1e6 / kRate) / 1000;
    if (us < probe_before) r.delay_before_ms = delay;
    if (us < probe_after) r.delay_after_ms = delay;
  }
  return r;
}

TEST(PlatformAudioFeedTest, TheDelayComesBackWithinSecondsOfAStall) {
  for (int stall_ms : {100, 60, 150}) {
    SCOPED_TRACE(testing::Message() << "a stall of " << stall_ms << " ms");
    const StallRun r = stall(stall_ms, 10);
    EXPECT_LT(r.delay_before_ms, 15);
    EXPECT_LT(r.delay_after_ms, r.delay_before_ms + 5) << "10 s after the stall the sound still waits longer";
    EXPECT_EQ(r.short_takes_after, 0u) << "the device ran short while the reserve narrowed";
  }
}

}  // namespace
