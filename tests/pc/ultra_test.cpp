// The UltraSound toolkit over the software GF1: card memory, opening and
// closing, the timer interrupt, voice playback, volume ramps and balance.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "pc/gf1.h"
#include "pc/pc.h"
#include "pc/ultra.h"

namespace {

// A host whose clock the test moves.
using ManualHost = pc::VirtualClock;

constexpr int kPort = 0x240;

class UltraTest : public ::testing::Test {
 protected:
  void SetUp() override { install(gf1::kMaxMemory); }
  void TearDown() override {
    UltraClose();
    gf1::remove();
    pc::set_host(nullptr);
  }

  void install(uint32_t memory, int voices = 14) {
    UltraClose();
    pc::reset();
    host.t = pc::now();
    pc::set_host(&host);
    gf1::Config cfg;
    cfg.port = kPort;
    cfg.memory = memory;
    gf1::install(cfg);
    UltraConfig set{kPort, 1, 1, 5, 5};
    ASSERT_EQ(UltraOpen(&set, voices), ULTRA_OK);
  }

  // Moves machine time on by `ns`, polling as a waiting program does.
  void run_for(pc::Time ns) {
    host.t += ns;
    pc::poll();
  }

  // Renders n frames and returns them interleaved.
  std::vector<int16_t> render(size_t n) {
    std::vector<int16_t> out(2 * n);
    gf1::card()->render(out.data(), n);
    return out;
  }

  // Card memory from address 0: the given bytes.
  void fill(const std::vector<int>& bytes) {
    for (size_t i = 0; i < bytes.size(); ++i) {
      UltraPokeData(kPort, static_cast<uint32_t>(i), static_cast<uint8_t>(bytes[i]));
    }
  }

  // A voice at full volume playing one byte per frame.
  void start(int voice, uint32_t begin, uint32_t loop, uint32_t end, int mode) {
    UltraSetFrequency(voice, std::lround(gf1::card()->output_rate()));
    UltraSetVolume(voice, 0xFFF);
    UltraStartVoice(voice, begin, loop, end, mode);
  }

  ManualHost host;
};

TEST_F(UltraTest, MemoryReadsBackOnlyWhereFitted) {
  for (uint32_t size : {262144u, 524288u, 786432u, 1048576u}) {
    SCOPED_TRACE(size);
    install(size);
    for (uint8_t value : {0xAA, 0x55, 0x00, 0xFF}) {
      UltraPokeData(kPort, size - 1, value);
      EXPECT_EQ(UltraPeekData(kPort, size - 1), value);
      if (size < gf1::kMaxMemory) {
        UltraPokeData(kPort, size, value);
        EXPECT_NE(UltraPeekData(kPort, size), value);
      }
    }
  }
}

// A block of bytes lands as byte by byte would: across the end of the
// fitted memory, and over the top of the address space back to 0.
TEST_F(UltraTest, ABlockWritesWhatItsBytesOneByOneWould) {
  std::vector<uint8_t> block(5000);
  for (size_t i = 0; i < block.size(); ++i) block[i] = static_cast<uint8_t>(i * 37 + 11);
  for (uint32_t size : {262144u, 1048576u}) {
    for (uint32_t at : {0u, size - 2000, gf1::kMaxMemory - 3000}) {
      SCOPED_TRACE(testing::Message() << size << " at " << at);
      install(size);
      UltraPokeBlock(kPort, at, block.data(), static_cast<uint32_t>(block.size()));
      std::vector<uint8_t> blocked(block.size());
      for (uint32_t i = 0; i < block.size(); ++i) blocked[i] = UltraPeekData(kPort, at + i);
      install(size);
      for (uint32_t i = 0; i < block.size(); ++i) UltraPokeData(kPort, at + i, block[i]);
      std::vector<uint8_t> single(block.size());
      for (uint32_t i = 0; i < block.size(); ++i) single[i] = UltraPeekData(kPort, at + i);
      EXPECT_EQ(blocked, single);
    }
  }
}

TEST_F(UltraTest, NoCardAnswersAtAnotherPort) {
  EXPECT_EQ(UltraProbe(kPort), ULTRA_OK);
  EXPECT_EQ(UltraProbe(0x220), ULTRA_NO_CARD);
  EXPECT_EQ(UltraPeekData(0x220, 0), 0xFF);
  UltraConfig elsewhere{0x260, 1, 1, 5, 5};
  EXPECT_EQ(UltraOpen(&elsewhere, 14), ULTRA_NO_CARD);
  UltraConfig bad_irq{kPort, 1, 1, 4, 4};
  EXPECT_EQ(UltraOpen(&bad_irq, 14), ULTRA_NO_CARD);
}

TEST_F(UltraTest, OpenInstallsTheInterruptAndCloseGivesItBack) {
  UltraClose();
  auto bios = [] {};
  dos_setvect(pc::irq_vector(5), +bios);
  outp(0x21, 0xFF);
  UltraConfig set{kPort, 1, 1, 5, 5};
  ASSERT_EQ(UltraOpen(&set, 26), ULTRA_OK);
  EXPECT_NE(dos_getvect(pc::irq_vector(5)), +bios);
  EXPECT_EQ(inp(0x21) & 0x20, 0);
  EXPECT_EQ(gf1::card()->active(), 26);
  UltraClose();
  EXPECT_EQ(dos_getvect(pc::irq_vector(5)), +bios);
  EXPECT_EQ(inp(0x21) & 0x20, 0x20);
}

TEST_F(UltraTest, OutputRateFollowsTheActiveVoices) {
  struct Case {
    int voices;
    double rate;
  } cases[] = {{14, 44100}, {26, 23746.15}, {32, 19293.75}, {8, 44100}, {40, 19293.75}};
  for (const Case& c : cases) {
    EXPECT_EQ(UltraReset(c.voices), ULTRA_OK);
    EXPECT_NEAR(gf1::card()->output_rate(), c.rate, 0.01) << c.voices;
  }
  // A rate in Hz is played as such whatever the number of voices.
  UltraReset(26);
  UltraSetFrequency(3, 8000);
  gf1::VoiceState s = gf1::card()->voice_state(3);
  EXPECT_NEAR(s.step * gf1::card()->output_rate(), 8000.0, 0.001);
  // Machine time drives the frames: one second is one second of frames.
  uint64_t before = gf1::card()->frames_played();
  run_for(pc::kSecond);
  EXPECT_NEAR(static_cast<double>(gf1::card()->frames_played() - before), 23746.15, 1.0);
}

int g_timer_calls = 0;
void count_timer() { ++g_timer_calls; }

TEST_F(UltraTest, TimerCallsTheHandlerInsidePollEvery80usUnit) {
  g_timer_calls = 0;
  UltraTimer1Handler(count_timer);
  UltraStartTimer(1, 123);  // 9.84 ms
  host.t += pc::kSecond;
  EXPECT_EQ(g_timer_calls, 0);  // nothing runs between two statements
  pc::poll();
  EXPECT_EQ(g_timer_calls, 101);  // 1 s / 9.84 ms
  // While interrupts are disabled an expiry waits for them.
  disable();
  run_for(20 * 1000000ull);
  EXPECT_EQ(g_timer_calls, 101);
  enable();
  EXPECT_EQ(g_timer_calls, 102);
  UltraStopTimer(1);
  run_for(pc::kSecond);
  EXPECT_EQ(g_timer_calls, 102);
  EXPECT_EQ(pc::next_event(), pc::kNever);
}

TEST_F(UltraTest, VoicesLoopReverseAndStopAtTheirPoints) {
  fill(std::vector<int>(32, 0));
  struct Case {
    const char* name;
    uint32_t begin, loop, end;
    int mode;
    std::vector<double> positions;  // after each frame; -1: stopped there
  } cases[] = {
      {"forward loop", 0, 4, 8, ULTRA_LOOP, {1, 2, 3, 4, 5, 6, 7, 4, 5, 6, 7, 4}},
      {"bidirectional", 0, 4, 8, ULTRA_LOOP | ULTRA_BIDIR, {1, 2, 3, 4, 5, 6, 7, 6, 5, 4, 5, 6, 7, 6}},
      {"once", 2, 0, 8, 0, {3, 4, 5, 6, 7, -1}},
      {"bidirectional bit alone plays once", 5, 4, 8, ULTRA_BIDIR, {6, 7, -1}},
      {"loop of no length", 6, 8, 8, ULTRA_LOOP, {7, -1}},
      {"start past a loop's end", 13, 4, 8, ULTRA_LOOP, {6, 7, 4, 5}},
      {"backward", 6, 4, 8, ULTRA_LOOP | ULTRA_BACKWARD, {5, 4, 7, 6, 5, 4, 7}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    start(0, c.begin, c.loop, c.end, c.mode);
    for (double want : c.positions) {
      render(1);
      gf1::VoiceState s = gf1::card()->voice_state(0);
      if (want < 0) {
        EXPECT_TRUE(s.control & gf1::kStopped);
      } else {
        EXPECT_FALSE(s.control & gf1::kStopped);
        EXPECT_DOUBLE_EQ(s.position, want);
      }
    }
  }
  // A start past the end of a voice that does not loop plays nothing.
  start(1, 20, 0, 8, 0);
  EXPECT_TRUE(gf1::card()->voice_state(1).control & gf1::kStopped);
}

TEST_F(UltraTest, InterpolatesLinearlyAndPansByBalance) {
  fill({0, 64, 64, 64, 0});
  UltraSetFrequency(0, std::lround(gf1::card()->output_rate() / 2));
  UltraSetVolume(0, 0xFFF);
  UltraSetBalance(0, 0);
  UltraStartVoice(0, 0, 0, 4, 0);
  std::vector<int16_t> out = render(4);
  // 0, 32, 64, 64 with a voice at full volume reaching a quarter of full
  // scale: a step of 64 per unit of 8-bit data.
  constexpr int kStep = 64;
  EXPECT_EQ(out[0], 0);
  EXPECT_NEAR(out[2], 32 * kStep, 16);
  EXPECT_NEAR(out[4], 64 * kStep, 16);
  for (size_t i = 1; i < out.size(); i += 2) EXPECT_EQ(out[i], 0);  // right silent

  struct Pan {
    int balance;
    double left, right;
  } pans[] = {{0, 1, 0}, {15, 0, 1}, {7, 1, 0.93}, {8, 0.93, 1}, {4, 1, 0.53}};
  for (const Pan& p : pans) {
    SCOPED_TRACE(p.balance);
    UltraStopVoice(0);
    render(400);  // what the last voice left dies away
    UltraSetBalance(0, p.balance);
    UltraStartVoice(0, 2, 0, 4, 0);  // the flat part
    out = render(1);
    EXPECT_NEAR(out[0], p.left * 64 * kStep, 32);
    EXPECT_NEAR(out[1], p.right * 64 * kStep, 32);
  }
}

// A 16-bit voice addresses 16-bit samples, each the little-endian pair of
// bytes at twice its address: data whose low bytes are 0 play exactly as the
// same high bytes played by an 8-bit voice, through loops, turns and
// interpolation alike; data finer than one 8-bit step are heard too.
TEST_F(UltraTest, SixteenBitVoicesPlayWordsAtTheirSampleAddresses) {
  const std::vector<int> shape = {0, 40, -90, 127, -128, 64, 3, -7, 100, 20, -50, 77};
  struct Case {
    const char* name;
    uint32_t begin, loop, end;
    int mode;
    double rate;  // of the output rate
  } cases[] = {
      {"once at half rate", 0, 0, 12, 0, 0.5},
      {"forward loop", 1, 4, 11, ULTRA_LOOP, 1.3},
      {"bidirectional", 2, 3, 9, ULTRA_LOOP | ULTRA_BIDIR, 0.7},
      {"backward loop", 10, 2, 12, ULTRA_LOOP | ULTRA_BACKWARD, 1.1},
  };
  constexpr uint32_t kBytes8 = 0x1000, kWords16 = 0x3000;  // the 16-bit data at bytes 0x6000..
  for (size_t i = 0; i < shape.size(); ++i) {
    UltraPokeData(kPort, kBytes8 + static_cast<uint32_t>(i), static_cast<uint8_t>(shape[i]));
    UltraPokeData(kPort, 2 * (kWords16 + static_cast<uint32_t>(i)), 0);
    UltraPokeData(kPort, 2 * (kWords16 + static_cast<uint32_t>(i)) + 1, static_cast<uint8_t>(shape[i]));
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<int16_t> as_8, as_16;
    std::vector<double> at_8, at_16;
    for (bool wide : {false, true}) {
      const uint32_t base = wide ? kWords16 : kBytes8;
      UltraStopVoice(0);
      render(400);  // what the last voice left dies away
      UltraSetFrequency(0, std::lround(gf1::card()->output_rate() * c.rate));
      UltraSetVolume(0, 0xFFF);
      UltraStartVoice(0, base + c.begin, base + c.loop, base + c.end, c.mode | (wide ? ULTRA_16BIT : 0));
      for (int f = 0; f < 40; ++f) {
        const std::vector<int16_t> out = render(1);
        (wide ? as_16 : as_8).insert((wide ? as_16 : as_8).end(), out.begin(), out.end());
        (wide ? at_16 : at_8).push_back(gf1::card()->voice_state(0).position - base);
      }
    }
    EXPECT_EQ(as_16, as_8);
    EXPECT_EQ(at_16, at_8);
    EXPECT_NE(as_8, std::vector<int16_t>(as_8.size(), 0));
  }

  // A quiet sample, +-100 in 16 bits: below one 8-bit step, yet heard at
  // about a quarter of its value at full volume.
  for (uint32_t i = 0; i < 8; ++i) {
    const int16_t v = i % 2 ? -100 : 100;
    UltraPokeData(kPort, 2 * (kWords16 + i), static_cast<uint8_t>(v & 0xFF));
    UltraPokeData(kPort, 2 * (kWords16 + i) + 1, static_cast<uint8_t>(v >> 8));
  }
  UltraStopVoice(0);
  render(400);
  UltraSetBalance(0, 0);
  start(0, kWords16, kWords16, kWords16 + 8, ULTRA_LOOP | ULTRA_16BIT);
  const std::vector<int16_t> out = render(8);
  for (size_t f = 0; f < 8; ++f) EXPECT_NEAR(out[2 * f], f % 2 ? -25 : 25, 1) << f;
}

TEST_F(UltraTest, VolumeRampsSmoothlyThenHolds) {
  fill(std::vector<int>(64, 100));
  start(0, 0, 0, 64, ULTRA_LOOP);
  UltraRampVolume(0, 0, 0xEFF, 20, 0);
  EXPECT_EQ(UltraReadVolume(0), 0u);
  render(10);
  EXPECT_EQ(UltraReadVolume(0), 200u);
  render(181);
  EXPECT_EQ(UltraReadVolume(0), 0xEFFu - 0xEFF % 20);
  EXPECT_TRUE(gf1::card()->voice_state(0).ramping);
  render(1);
  EXPECT_EQ(UltraReadVolume(0), 0xEFFu);
  EXPECT_FALSE(gf1::card()->voice_state(0).ramping);
  render(100);
  EXPECT_EQ(UltraReadVolume(0), 0xEFFu);
  // Downward, with the slowest update: 1 unit every 8 frames.
  UltraRampVolume(0, 0x800, 0x7F0, 0x40 | 1, 0);
  render(80);
  EXPECT_EQ(UltraReadVolume(0), 0x7F6u);
  // A rising ramp never makes the output jump: each step is less than 8 %
  // (the mantissa's step at the bottom of an octave).
  UltraSetVolume(0, 0);
  render(400);
  UltraRampVolume(0, 0, 0xFFF, 20, 0);
  std::vector<int16_t> out = render(300);
  for (size_t i = 2; i < out.size(); i += 2) {
    EXPECT_LE(std::abs(out[i] - out[i - 2]), std::max(2, out[i] * 8 / 100)) << i;
  }
  // 0xFFF is full scale, every 0x100 below it half as loud.
  UltraSetVolume(0, 0xEFF);
  EXPECT_NEAR(render(400)[798], 100 * 64 / 2, 16);
}

TEST_F(UltraTest, AStoppedVoiceDiesAwayWithoutAClick) {
  fill(std::vector<int>(64, 120));
  start(0, 0, 0, 64, ULTRA_LOOP);
  int16_t last = render(10)[18];
  UltraStopVoice(0);
  std::vector<int16_t> out = render(400);
  EXPECT_GE(out[0], last * 9 / 10);
  for (size_t i = 2; i < out.size(); i += 2) EXPECT_LE(out[i], out[i - 2]);
  EXPECT_EQ(out[out.size() - 2], 0);
}

TEST_F(UltraTest, CloseLeavesTheCardQuietAndOperationsHarmless) {
  start(0, 0, 0, 64, ULTRA_LOOP);
  UltraStartTimer(1, 10);
  UltraClose();
  EXPECT_TRUE(gf1::card()->voice_state(0).control & gf1::kStopped);
  EXPECT_FALSE(gf1::card()->timer_running(1));
  EXPECT_EQ(UltraReset(14), ULTRA_NO_CARD);
  UltraStartVoice(0, 0, 0, 64, ULTRA_LOOP);  // no card open: nothing happens
  EXPECT_TRUE(gf1::card()->voice_state(0).control & gf1::kStopped);
  // Memory stays reachable without an open card.
  UltraPokeData(kPort, 7, 0x12);
  EXPECT_EQ(UltraPeekData(kPort, 7), 0x12);
}

}  // namespace
