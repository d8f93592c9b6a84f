#include <gtest/gtest.h>

#include <vector>

#include "sound/card.h"
#include "sound/smix.h"

namespace {

std::vector<uint32_t> g_tick_at;  // voice 0's position at each tick

void record_tick() { g_tick_at.push_back(voice[0].position); }

struct SmixMixerTest : ::testing::Test {
  // The sample store plus a loud margin behind it: a read past the store's
  // end would show in the mix.
  std::vector<uint8_t> store = std::vector<uint8_t>(WAVE_RAM_SIZE + 65536, 0);
  uint8_t* saved_ram = nullptr;

  void SetUp() override {
    saved_ram = Wave_RAM;
    Wave_RAM = store.data();
    std::fill(store.begin() + WAVE_RAM_SIZE, store.end(), 0x7F);
    init_volume_table();
    for (Voice& v : voice) v = Voice{0, 0, 0, 0, 0, 0, 1, 0};
    std::fill(std::begin(mixingblock), std::end(mixingblock), 0);
    g_tick_at.clear();
    mixer_tick = record_tick;
    sampling_rate = 44100;
    SB_Gap = 0;
    row_bytes = 0;
  }
  void TearDown() override {
    free_volume_table();
    mixer_tick = nullptr;
    Wave_RAM = saved_ram;
    SB_Gap = 0;
  }
  // Ramps 0, 1, 2 ... at `at` (bytes read as signed values).
  void ramp(uint32_t at, int n) {
    for (int i = 0; i < n; ++i) store[at + i] = static_cast<uint8_t>(i);
  }
  static int32_t entry(int row, uint8_t b) { return volume_table[row * 256 + b]; }
  // Mixes `count` samples of voice 0 at full volume from a clean block.
  static void mix0(int count) {
    std::fill(std::begin(mixingblock), std::end(mixingblock), 0);
    mix_voice(voice[0], count, 0);
  }
};

TEST_F(SmixMixerTest, VolumeTableRowsAndEntries) {
  EXPECT_EQ(entry(63, 0x7F), 250);   // 127 * 63 / 32
  EXPECT_EQ(entry(63, 0x80), -252);  // -128 * 63 / 32
  EXPECT_EQ(entry(1, 0xFF), 0);      // -1 / 32 truncates toward zero
  EXPECT_EQ(entry(255, 0x81), -1012);
  // Row = (sound_volume * volume) / 1024.
  struct Case {
    int volume;
    int32_t want;  // contribution of byte 0x40 (64)
  } cases[] = {{255, entry(63, 0x40)}, {127, entry(31, 0x40)}, {3, 0}};
  for (const Case& c : cases) {
    store[0] = 0x40;
    start_sound(0, 0, 0, 1000, 0, 0, c.volume);
    mix0(4);
    EXPECT_EQ(mixingblock[3], c.want) << c.volume;
    EXPECT_EQ(voice[0].done, 0) << "a quiet voice is still mixed";
  }
}

TEST_F(SmixMixerTest, ClipTableHalvesRoundsAndLimits) {
  init_clip8();
  struct Case {
    int in, out;
  } cases[] = {{0, 130}, {-4, 128}, {-5, 127}, {252, 255}, {248, 254}, {-260, 0}, {32767, 255}, {-32768, 0}};
  for (const Case& c : cases) EXPECT_EQ(clip_8[c.in], c.out) << c.in;
  free_clip8();
}

TEST_F(SmixMixerTest, StepsAdvanceThePosition) {
  struct Case {
    uint32_t step, advance;
  } cases[] = {{4096, 1536}, {2048, 768}, {0, 0}, {8192, 3072}, {1, 0}};
  for (const Case& c : cases) {
    start_sound(0, 1000, 0, 500000, 0, c.step, 255);
    mix0(SMIX_BLOCK);
    EXPECT_EQ(voice[0].position, 1000 + c.advance) << c.step;
    EXPECT_EQ(voice[0].done, 0);
  }
}

TEST_F(SmixMixerTest, AVoiceThatRunsOutEndsInMidBlock) {
  std::fill(store.begin() + 64, store.begin() + 164, 0x40);
  start_sound(0, 64, 64, 164, 0, 4096, 255);
  mix0(SMIX_BLOCK);
  EXPECT_EQ(mixingblock[99], entry(63, 0x40));
  for (int i = 100; i < SMIX_BLOCK; ++i) ASSERT_EQ(mixingblock[i], 0) << i;
  EXPECT_EQ(voice[0].done, 1);
}

TEST_F(SmixMixerTest, ForwardLoopContinuesWithinTheSegment) {
  ramp(0, 10);
  start_sound(0, 0, 4, 10, 8, 4096, 255);
  mix0(30);
  // 0..9, then 4..9 over and over.
  std::vector<int> want;
  for (int i = 0; i < 10; ++i) want.push_back(i);
  while (want.size() < 30)
    for (int i = 4; i < 10 && want.size() < 30; ++i) want.push_back(i);
  for (int i = 0; i < 30; ++i) ASSERT_EQ(mixingblock[i], entry(63, static_cast<uint8_t>(want[i]))) << i;
  EXPECT_EQ(voice[0].done, 0);
}

TEST_F(SmixMixerTest, PingPongTurnsAtBothEndsWithinTheSegment) {
  ramp(0, 10);
  store[10] = 4;  // the loader repeats the loop's first bytes behind its end
  start_sound(0, 0, 4, 10, 16, 4096, 255);
  mix0(34);
  // Forward 0..9; backward reads from the old position down: 10, 9 .. 5;
  // forward again from the loop start, and so on.
  const int want[34] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 4, 9, 8, 7, 6, 5, 4, 5,
                        6, 7, 8, 9, 4, 9, 8, 7, 6, 5, 4, 5, 6, 7, 8, 9};
  for (int i = 0; i < 34; ++i) ASSERT_EQ(mixingblock[i], entry(63, static_cast<uint8_t>(want[i]))) << i;
  EXPECT_EQ(voice[0].backward, 1);  // turned at the end once more
}

TEST_F(SmixMixerTest, LoopsOfNoLengthAndStartsPastTheEndDoNotHang) {
  struct Case {
    uint32_t position, loop_start, end, mode, step;
  } cases[] = {
      {0, 10, 10, 8, 4096},        // forward loop of length 0
      {0, 10, 10, 16, 4096},       // ping-pong of length 0
      {0, 20, 10, 16, 4096},       // loop start behind its end
      {500, 0, 10, 8, 4096},       // a start offset past the end: the loop plays
      {500, 10, 10, 0, 4096},      // past the end, no loop: nothing
  };
  std::fill(store.begin(), store.begin() + 600, 0x40);
  for (const Case& c : cases) {
    start_sound(0, c.position, c.loop_start, c.end, static_cast<int>(c.mode), c.step, 255);
    mix0(SMIX_BLOCK);
    if (c.mode == 0 || c.loop_start >= c.end) {
      EXPECT_EQ(voice[0].done, 1) << c.position << " " << c.mode;
    }
    if (c.position >= c.end) {
      EXPECT_EQ(mixingblock[0], c.loop_start < c.end && c.mode ? entry(63, 0x40) : 0);
    }
  }
  // A step far larger than a short loop still makes progress every segment.
  start_sound(0, 0, 0, 10, 8, 400000, 255);
  mix0(SMIX_BLOCK);
  EXPECT_EQ(voice[0].done, 0);
  start_sound(0, 0, 0, 10, 16, 400000, 255);
  mix0(SMIX_BLOCK);
  EXPECT_EQ(voice[0].done, 0);
}

TEST_F(SmixMixerTest, ReadsNeverLeaveTheSampleStore) {
  for (uint32_t step : {4096u, 4096u * 7 + 13, 300000u}) {
    for (int mode : {0, 8, 16}) {
      start_sound(0, WAVE_RAM_SIZE - 10, WAVE_RAM_SIZE - 10, WAVE_RAM_SIZE + 5000, mode, step, 255);
      mix0(SMIX_BLOCK);
      for (int i = 0; i < SMIX_BLOCK; ++i) ASSERT_EQ(mixingblock[i], 0) << step << " " << mode << " " << i;
    }
  }
}

TEST_F(SmixMixerTest, TicksFallOnTheirExactSample) {
  SB_TimeGap(125);  // 44100 / 50
  ASSERT_EQ(SB_Gap, 882);
  start_sound(0, 0, 0, 500000, 0, 4096, 255);
  mix_voices();
  ASSERT_EQ(g_tick_at.size(), 1u);
  EXPECT_EQ(g_tick_at[0], 882u);
  mix_voices();
  ASSERT_EQ(g_tick_at.size(), 3u);
  EXPECT_EQ(g_tick_at[1], 1764u);  // 228 samples into the second block
  EXPECT_EQ(g_tick_at[2], 2646u);
}

void stop_voice0() { voice[0].done = 1; }

TEST_F(SmixMixerTest, ATickChangesTheVoicesFromItsSampleOn) {
  std::fill(store.begin(), store.begin() + 4000, 0x40);
  SB_TimeGap(125);
  mixer_tick = stop_voice0;
  start_sound(0, 0, 0, 4000, 0, 4096, 255);
  mix_voices();
  EXPECT_EQ(mixingblock[881], entry(63, 0x40));
  EXPECT_EQ(mixingblock[882], 0);
}

TEST_F(SmixMixerTest, NoTempoNoMixNoTick) {
  mixingblock[5] = 77;
  start_sound(0, 0, 0, 500000, 0, 4096, 255);
  mix_voices();
  EXPECT_EQ(mixingblock[5], 77);
  EXPECT_TRUE(g_tick_at.empty());
  EXPECT_EQ(voice[0].position, 0u);
}

TEST_F(SmixMixerTest, CopySoundConvertsTheBlock) {
  uint8_t out[2 * SMIX_BLOCK];
  blockptr[0] = out;
  curblock = 0;
  mixingblock[0] = -2;
  mixingblock[1] = 70000;  // 16-bit output keeps only the low 16 bits
  bool saved = sixteenbit;
  sixteenbit = true;
  copy_sound();
  EXPECT_EQ(out[0], 0xFE);
  EXPECT_EQ(out[1], 0xFF);
  EXPECT_EQ(out[2] | (out[3] << 8), 70000 & 0xFFFF);
  sixteenbit = false;
  init_clip8();
  copy_sound();
  EXPECT_EQ(out[0], 129);  // (-2 + 4) >> 1, offset by 128
  EXPECT_EQ(out[1], 255);  // clipped
  free_clip8();
  sixteenbit = saved;
  blockptr[0] = nullptr;
}

}  // namespace
