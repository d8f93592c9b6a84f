// The ring between the machine and the SDL audio callback, with a real
// producer thread and a real consumer thread: every frame arrives once, in
// order, intact, whatever sizes the two sides move at a time. Built with
// -fsanitize=thread (see .ci/run) this also checks the ring's memory order.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

#include "host/audio_ring.h"

namespace {

// Frame n holds (n mod 2^16, its complement), so a lost, repeated or torn
// frame shows.
void make_frames(uint64_t first, size_t count, int16_t* out) {
  for (size_t i = 0; i < count; ++i) {
    uint16_t v = static_cast<uint16_t>(first + i);
    out[2 * i] = static_cast<int16_t>(v);
    out[2 * i + 1] = static_cast<int16_t>(~v);
  }
}

TEST(PlatformAudioRingTest, TwoThreadsPassEveryFrameInOrder) {
  constexpr uint64_t kTotal = 3'000'000;  // about a minute of sound
  auto ring = std::make_unique<audio_out::FrameRing>();
  std::thread producer([&] {
    std::vector<int16_t> chunk(2 * 1500);
    uint64_t sent = 0;
    size_t size = 1;
    while (sent < kTotal) {
      size = size % 1499 + 1;  // every chunk size from 1 to 1499 frames
      size_t n = static_cast<size_t>(std::min<uint64_t>(size, kTotal - sent));
      make_frames(sent, n, chunk.data());
      size_t pushed = ring->push(chunk.data(), n);
      EXPECT_LE(pushed, n);
      sent += pushed;
      if (pushed < n) std::this_thread::yield();
    }
  });
  uint64_t received = 0, bad = 0;
  std::vector<int16_t> out(2 * 1024), want(2 * 1024);
  size_t size = 7;
  while (received < kTotal) {
    size = size % 1024 + 1;
    size_t n = ring->pop(out.data(), size);
    make_frames(received, n, want.data());
    for (size_t i = 0; i < 2 * n; ++i) bad += out[i] != want[i];
    received += n;
    if (n == 0) std::this_thread::yield();
  }
  producer.join();
  EXPECT_EQ(bad, 0u);
  EXPECT_EQ(ring->level(), 0u);
}

TEST(PlatformAudioRingTest, FullRingTakesOnlyWhatFits) {
  auto ring = std::make_unique<audio_out::FrameRing>();
  std::vector<int16_t> frames(2 * (audio_out::FrameRing::kCapacity + 10));
  make_frames(0, audio_out::FrameRing::kCapacity + 10, frames.data());
  EXPECT_EQ(ring->push(frames.data(), audio_out::FrameRing::kCapacity + 10),
            audio_out::FrameRing::kCapacity);
  EXPECT_EQ(ring->push(frames.data(), 1), 0u);
  std::vector<int16_t> out(2 * 4);
  EXPECT_EQ(ring->pop(out.data(), 4), 4u);
  EXPECT_EQ(ring->push(frames.data() + 2 * audio_out::FrameRing::kCapacity, 10), 4u);
  EXPECT_EQ(ring->level(), audio_out::FrameRing::kCapacity);
}

}  // namespace

namespace {

// Following the device's clock drops or doubles a few frames of a block: the
// runs must give count - k frames, in order, each step 0 (a doubled frame) or
// 1 or 2 (a dropped one) and never two such steps side by side, the first and
// last frames always there.
TEST(PlatformAudioRingTest, DroppedAndDoubledFramesAreSpreadOverTheBlock) {
  for (size_t count : {1u, 2u, 10u, 96u, 240u, 1024u}) {
    for (int64_t k = -static_cast<int64_t>(count / 10); k <= static_cast<int64_t>(count / 10); ++k) {
      std::vector<size_t> out;
      audio_out::spread_adjust(count, k, [&](size_t first, size_t n) {
        for (size_t i = 0; i < n; ++i) out.push_back(first + i);
      });
      SCOPED_TRACE(testing::Message() << "count " << count << " k " << k);
      ASSERT_EQ(out.size(), static_cast<size_t>(static_cast<int64_t>(count) - k));
      EXPECT_EQ(out.front(), 0u);
      EXPECT_EQ(out.back(), count - 1);
      int odd_steps = 0;
      bool last_odd = false;
      for (size_t i = 1; i < out.size(); ++i) {
        const size_t step = out[i] - out[i - 1];
        ASSERT_LE(step, 2u);
        ASSERT_TRUE(k >= 0 || step <= 1) << "a frame dropped while doubling";
        ASSERT_TRUE(k <= 0 || step >= 1) << "a frame doubled while dropping";
        const bool odd = step != 1;
        EXPECT_FALSE(odd && last_odd) << "two adjustments side by side at " << i;
        odd_steps += odd;
        last_odd = odd;
      }
      EXPECT_EQ(odd_steps, k < 0 ? -k : k);
    }
  }
}

}  // namespace
