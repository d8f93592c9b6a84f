#include <algorithm>
#include <gtest/gtest.h>

#include "pc/dma.h"
#include "pc/sb16.h"
#include "support/sb_support.h"

namespace {

constexpr uint16_t kBase = 0x220;
std::vector<pc::Time> g_irq_times;  // since the test's start
pc::Time g_start;

void test_isr() {
  g_irq_times.push_back(pc::now() - g_start);
  inp(kBase + 0xE);
  inp(kBase + 0xF);
  outp(0x20, 0x20);
}

struct SbDspTest : ::testing::Test {
  sbtest::VirtualHost host;
  void SetUp() override {
    pc::reset();
    host.restart();
    dma::install();
    dma::reset();
    g_irq_times.clear();
    g_start = host.start;
    pc::set_host(&host);
  }
  void TearDown() override {
    audio_out::close();
    sb16::remove();
    pc::set_host(nullptr);
  }
  void install(int dma16 = 5, uint16_t version = 0, bool hung = false) {
    sb16::Config c;
    c.port = kBase;
    c.irq = 5;
    c.dma = 1;
    c.dma16 = dma16;
    c.version = version;
    c.hung = hung;
    sb16::install(c);
    dos_setvect(0x0D, test_isr);
    outp(0x21, inp(0x21) & ~0x20);
  }
  static void dsp(std::initializer_list<uint8_t> bytes) {
    for (uint8_t b : bytes) outp(kBase + 0xC, b);
  }
  static void reset() {
    outp(kBase + 0x6, 1);
    outp(kBase + 0x6, 0);
  }
  // Auto-initialised 8-bit channel 1 over `bytes` bytes at 0x20000.
  static void dma8(uint16_t bytes, uint8_t mode = 0x59) {
    outp(0x0A, 5);
    outp(0x0C, 0);
    outp(0x0B, mode);
    outp(0x02, 0);
    outp(0x02, 0);
    outp(0x03, static_cast<uint8_t>(bytes - 1));
    outp(0x03, static_cast<uint8_t>((bytes - 1) >> 8));
    outp(0x83, 0x02);
    outp(0x0A, 1);
  }
  // Auto-initialised 16-bit channel 5 over `words` words at 0x20000.
  static void dma16(uint16_t words) {
    outp(0xD4, 5);
    outp(0xD8, 0);
    outp(0xD6, 0x59);
    outp(0xC4, 0);
    outp(0xC4, 0);
    outp(0xC6, static_cast<uint8_t>(words - 1));
    outp(0xC6, static_cast<uint8_t>((words - 1) >> 8));
    outp(0x8B, 0x02);
    outp(0xD4, 1);
  }
};

TEST_F(SbDspTest, ResetAnswersAAAtOnce) {
  install();
  reset();
  EXPECT_EQ(inp(kBase + 0xE) & 0x80, 0x80);
  EXPECT_EQ(inp(kBase + 0xA), 0xAA);
  EXPECT_EQ(inp(kBase + 0xE) & 0x80, 0);
  EXPECT_EQ(inp(kBase + 0xC) & 0x80, 0);  // ready for a command
  EXPECT_EQ(pc::now(), host.start);       // no machine time was needed
}

TEST_F(SbDspTest, VersionFollowsTheConfiguration) {
  struct Case {
    int dma16;
    uint16_t version;
    int major, minor;
  } cases[] = {{5, 0, 4, 5}, {0, 0, 3, 2}, {5, 0x200, 2, 0}, {0, 0x405, 4, 5}};
  for (const Case& c : cases) {
    install(c.dma16, c.version);
    reset();
    inp(kBase + 0xA);
    dsp({0xE1});
    EXPECT_EQ(inp(kBase + 0xA), c.major);
    EXPECT_EQ(inp(kBase + 0xA), c.minor);
  }
}

TEST_F(SbDspTest, HighSpeedTimeConstantPlaysEvery23Microseconds) {
  install(0, 0x302);
  dma8(3072);
  dsp({0x40, 233, 0x48, 0xFF, 0x05, 0x90});
  host.run_to(200'000'000);
  // 1536 samples of 23 us each per interrupt.
  ASSERT_GE(g_irq_times.size(), 5u);
  for (size_t i = 0; i < g_irq_times.size(); ++i) EXPECT_EQ(g_irq_times[i], (i + 1) * 1536 * 23000);
  sb16::State s = sb16::state();
  EXPECT_TRUE(s.high_speed);
  EXPECT_NEAR(s.output_rate, 1000000.0 / 23, 1e-6);
  EXPECT_EQ(s.samples, 200'000'000u / 23000);
  // High-speed mode ignores commands; only a reset leaves it.
  dsp({0xD0});
  EXPECT_TRUE(sb16::state().playing);
  reset();
  EXPECT_FALSE(sb16::state().playing);
  EXPECT_FALSE(sb16::state().high_speed);
}

// The line out plays 16-bit data at half the loudness of the 8-bit path (x64),
// limited to the 16-bit range: the mixer's sums of a few hundred become
// audible, larger ones saturate instead of wrapping.
TEST_F(SbDspTest, SixteenBitSamplesReachTheSinkAtTheLineOutLevel) {
  install();
  for (int i = 0; i < 64; ++i) {
    int16_t v = static_cast<int16_t>(i * 40 - 1280);  // saturates at both ends
    pc::memory[0x20000 + 2 * i] = static_cast<uint8_t>(v);
    pc::memory[0x20000 + 2 * i + 1] = static_cast<uint8_t>(v >> 8);
  }
  sbtest::CaptureSink sink(44100);
  audio_out::open(&sink);
  dma16(64);
  dsp({0x41, 0xAC, 0x44, 0xB6, 0x10, 31, 0});  // 44100 Hz, blocks of 32
  host.run_to(5'000'000);
  audio_out::close();
  ASSERT_GE(sink.frames.size(), 2u * 200);
  for (int i = 0; i < 200; ++i) {
    int v = ((i % 64) * 40 - 1280) * 64;
    int16_t want = static_cast<int16_t>(std::clamp(v, -32768, 32767));
    ASSERT_EQ(sink.frames[2 * i], want) << i;
    ASSERT_EQ(sink.frames[2 * i + 1], want) << i;
  }
  // An interrupt every 32 samples at 44100 Hz.
  EXPECT_EQ(g_irq_times.size(), 5'000'000ull * 44100 / 1'000'000'000 / 32);
  EXPECT_EQ(audio_out::stats().underruns, 0u);
}

TEST_F(SbDspTest, SingleCycleTransferEndsAfterItsBlock) {
  install(0, 0x302);
  dma8(100, 0x49);
  dsp({0x40, 234, 0x14, 99, 0});
  host.run_to(1'000'000'000);
  EXPECT_EQ(g_irq_times.size(), 1u);
  EXPECT_EQ(g_irq_times[0], 100u * 22000);
  EXPECT_FALSE(sb16::state().playing);
}

TEST_F(SbDspTest, PauseHoldsTheTransferAndContinueResumesIt) {
  install();
  dma16(3072);
  dsp({0x41, 0xAC, 0x44, 0xB6, 0x10, 0xFF, 0x05});
  host.run_to(10'000'000);
  dsp({0xD5});
  uint64_t played = sb16::state().samples;
  host.run_to(500'000'000);
  EXPECT_EQ(sb16::state().samples, played);
  EXPECT_TRUE(g_irq_times.empty());
  dsp({0xD6});
  host.run_to(500'000'000 + 40'000'000);
  // 1536 samples at 44100 Hz take 34.83 ms: the first interrupt comes after
  // the paused stretch is skipped.
  ASSERT_EQ(g_irq_times.size(), 1u);
  EXPECT_GT(g_irq_times[0], 500'000'000u);
}

void isr_without_ack() {
  g_irq_times.push_back(pc::now() - g_start);
  outp(0x20, 0x20);
}

TEST_F(SbDspTest, AnUnacknowledgedInterruptIsNotRepeated) {
  install();
  dos_setvect(0x0D, isr_without_ack);
  dma16(64);
  dsp({0x41, 0xAC, 0x44, 0xB6, 0x10, 31, 0});
  host.run_to(10'000'000);  // 13 blocks
  EXPECT_EQ(g_irq_times.size(), 1u);
  inp(kBase + 0xE);  // the 8-bit acknowledgement does not clear a 16-bit interrupt
  host.run_to(11'000'000);
  EXPECT_EQ(g_irq_times.size(), 1u);
  inp(kBase + 0xF);
  host.run_to(12'000'000);
  EXPECT_EQ(g_irq_times.size(), 2u);
}

TEST_F(SbDspTest, AHungDspNeverAnswers) {
  install(5, 0, /*hung=*/true);
  reset();
  EXPECT_EQ(inp(kBase + 0xE) & 0x80, 0);
  EXPECT_EQ(inp(kBase + 0xC) & 0x80, 0x80);
}

}  // namespace
