#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "sound/card.h"
#include "sound/mix_run.h"
#include "sound/smix.h"

// The vector loop must give the plain loop's sums to the bit. Where the
// processor has no vector loop both sides would be the plain one: those
// tests say they skipped instead of passing.
namespace {

struct SmixMixRunTest : ::testing::Test {
  std::vector<uint8_t> store = std::vector<uint8_t>(WAVE_RAM_SIZE);
  uint8_t* saved_ram = nullptr;
  bool saved_use = mix_run::use_vector;
  std::mt19937 rng{12345};

  void SetUp() override {
    saved_ram = Wave_RAM;
    Wave_RAM = store.data();
    for (uint8_t& b : store) b = static_cast<uint8_t>(rng());
    init_volume_table();
  }
  void TearDown() override {
    free_volume_table();
    Wave_RAM = saved_ram;
    mix_run::use_vector = saved_use;
    mixer_tick = nullptr;
    SB_Gap = 0;
  }
  uint32_t pick(uint32_t below) { return static_cast<uint32_t>(rng() % below); }
};

TEST_F(SmixMixRunTest, VectorRunsEqualPlainRuns) {
  if (!mix_run::vector_available()) GTEST_SKIP() << "this processor has no AVX2: only the plain loop runs here";
  // Steps around every limit of the vector loop, counts around its group
  // of eight, both directions, every volume row, starts near both ends of
  // the store (the last bytes must be read without reading past them).
  const uint32_t steps[] = {0, 1, 4095, 4096, 4097, 6000, 8192, 8777, 8778, 12000, 16384, 18139, 18140, 65536, 300000};
  const uint32_t counts[] = {1, 7, 8, 9, 15, 16, 17, 100, 1536};
  for (uint32_t step : steps) {
    for (uint32_t count : counts) {
      for (bool backward : {false, true}) {
        const int level = static_cast<int>(pick(64));
        const uint64_t span = (static_cast<uint64_t>(step) * count >> 12) + 1;
        if (span >= static_cast<uint64_t>(WAVE_RAM_SIZE)) continue;
        const uint32_t room = static_cast<uint32_t>(WAVE_RAM_SIZE - span);
        for (uint32_t start : {0u, pick(room), room}) {
          std::vector<int32_t> plain(count), vec(count);
          for (uint32_t i = 0; i < count; ++i) plain[i] = vec[i] = static_cast<int32_t>(pick(2000)) - 1000;
          mix_run::Run r{plain.data(), volume_table + level * 256, level, store.data() + start, step,
                         count, backward, static_cast<size_t>(WAVE_RAM_SIZE - start)};
          mix_run::plain(r);
          r.out = vec.data();
          mix_run::vector(r);
          ASSERT_EQ(plain, vec) << "step " << step << " count " << count << " backward " << backward
                                << " start " << start;
        }
      }
    }
  }
}

TEST_F(SmixMixRunTest, VectorRowsEqualTheTable) {
  if (!mix_run::vector_available()) GTEST_SKIP() << "this processor has no AVX2: only the plain loop runs here";
  // Every byte at every row, read by a run of step 1.0 over all 256 values.
  for (int b = 0; b < 256; ++b) store[b] = static_cast<uint8_t>(b);
  for (int level = 0; level < 256; ++level) {
    std::vector<int32_t> vec(256, 0);
    mix_run::vector({vec.data(), volume_table + level * 256, level, store.data(), 4096, 256, false, WAVE_RAM_SIZE});
    for (int b = 0; b < 256; ++b) ASSERT_EQ(vec[b], volume_table[level * 256 + b]) << level << " " << b;
  }
}

void no_tick() {}
constexpr int kModes[3] = {0, 8, 16};  // once, forward loop, ping-pong

// Whole blocks of many voices that end, loop and turn inside the block, at
// steps on both sides of the vector loop's limit, mixed once each way.
TEST_F(SmixMixRunTest, MixedBlocksEqualThePlainMixer) {
  if (!mix_run::vector_available()) GTEST_SKIP() << "this processor has no AVX2: only the plain loop runs here";
  struct Result {
    std::vector<int32_t> blocks;
    std::vector<uint32_t> positions;
  };
  auto render = [&](bool use_vector) {
    mix_run::use_vector = use_vector;
    std::mt19937 voices_rng(777);
    auto r = [&](uint32_t below) { return static_cast<uint32_t>(voices_rng() % below); };
    for (int n = 0; n < SMIX_VOICES; ++n) {
      const uint32_t start = r(WAVE_RAM_SIZE - 40000);
      const uint32_t length = 20 + r(6000);
      const int mode = kModes[n % 3];
      const uint32_t step = n == 0 ? 8192 : 200 + r(n < 24 ? 9000 : 40000);
      start_sound(n, start + r(length), start + r(length / 2), start + length, mode, step, 1 + static_cast<int>(r(255)));
    }
    // A voice that runs into the end of the store.
    start_sound(1, WAVE_RAM_SIZE - 300, WAVE_RAM_SIZE - 300, WAVE_RAM_SIZE + 100, 16, 3000, 255);
    mixer_tick = no_tick;
    SB_Gap = row_bytes = 700;  // segments that do not line up with the block
    Result out;
    for (int block = 0; block < 12; ++block) {
      mix_voices();
      out.blocks.insert(out.blocks.end(), std::begin(mixingblock), std::end(mixingblock));
      for (const Voice& v : voice) out.positions.push_back(v.position + (v.backward << 30) + (v.done << 31));
    }
    return out;
  };
  const Result plain = render(false);
  const Result vec = render(true);
  EXPECT_EQ(plain.positions, vec.positions);
  ASSERT_EQ(plain.blocks.size(), vec.blocks.size());
  for (size_t i = 0; i < plain.blocks.size(); ++i) ASSERT_EQ(plain.blocks[i], vec.blocks[i]) << i;
}

}  // namespace

namespace {

// A voice on volume row 0 adds nothing but moves on, loops and ends as a
// loud one does.
TEST_F(SmixMixRunTest, AVoiceOnRowZeroMovesOnSilently) {
  mixer_tick = no_tick;
  SB_Gap = row_bytes = 500;
  for (int mode : {0, 8, 16}) {
    start_sound(0, 1000, 1200, 3000, mode, 5000, 3);  // (255 * 3) / 1024 = row 0
    start_sound(1, 1000, 1200, 3000, mode, 5000, 255);
    for (int n = 2; n < SMIX_VOICES; ++n) stop_sound(n);
    mix_voices();
    EXPECT_EQ(voice[0].position, voice[1].position) << mode;
    EXPECT_EQ(voice[0].backward, voice[1].backward) << mode;
    EXPECT_EQ(voice[0].done, voice[1].done) << mode;
    stop_sound(1);
    start_sound(0, 1000, 1200, 3000, mode, 5000, 3);
    mix_voices();
    for (int i = 0; i < SMIX_BLOCK; ++i) ASSERT_EQ(mixingblock[i], 0) << mode << " " << i;
  }
}

}  // namespace

namespace {

// The lengths of a voice's runs, formed in integers, against the formulas
// in doubles they replace, from small values to ones past 53 bits.
TEST(SmixLengthTest, IntegerLengthsEqualTheDoubleFormulas) {
  std::mt19937 rng(99);
  const uint32_t edges[] = {0, 1, 2, 2047, 2048, 4095, 4096, 4097, 1536, 65535, 1u << 20, 0x7FFFFFFF, 0xFFFFFFFF};
  std::vector<std::pair<uint32_t, uint32_t>> pairs;
  for (uint32_t a : edges)
    for (uint32_t b : edges) pairs.push_back({a, b});
  for (int i = 0; i < 20000; ++i) pairs.push_back({static_cast<uint32_t>(rng() >> (rng() % 32)), static_cast<uint32_t>(rng() >> (rng() % 32))});
  for (auto [a, b] : pairs) {
    const double scaled = (static_cast<double>(a) * b + 2047.0) / 4096.0;
    if (scaled < 4294967296.0) {
      ASSERT_EQ(GetScaledLength(a, b), static_cast<uint32_t>(scaled)) << a << " " << b;
    }
    if (b == 0) continue;
    const double rescaled = (static_cast<double>(a) * 4096.0 + (b >> 1)) / b;
    if (rescaled < 4294967296.0) {
      ASSERT_EQ(GetReScaledLength(a, b), static_cast<uint32_t>(rescaled)) << a << " " << b;
    }
  }
}

}  // namespace
