// Truncated and corrupted variants of a generated module: Load_IT either
// loads them or refuses them, and the player ticks through whatever was
// loaded, without reading or writing outside its tables.
#include <gtest/gtest.h>

#include <random>

#include "music/loader.h"
#include "music/period.h"
#include "music/tracker.h"
#include "support/music_engine_fixtures.h"

namespace {

using namespace music_test;

it::Module rich_module() {
  it::Module m = basic_module(8, 32, 3);
  m.samples[1].loop = true;
  m.samples[1].loop_begin = 10;
  m.samples[1].loop_end = 900;
  it::Instrument& in = m.instruments[0];
  in.nna = it::NewNoteAction::Fade;
  in.fadeout = 40;
  in.random_volume = 25;
  in.default_pan = 20;
  in.volume_envelope.enabled = true;
  in.volume_envelope.sustain = true;
  in.volume_envelope.loop = true;
  in.volume_envelope.sus_begin = in.volume_envelope.sus_end = 1;
  in.volume_envelope.loop_begin = 1;
  in.volume_envelope.loop_end = 2;
  in.volume_envelope.nodes = {{64, 0}, {40, 5}, {20, 9}, {0, 30}};
  const char* letters = "ABCDEFGHJKLMNOPQRSTVWX";
  for (int row = 0; row < 32; ++row) {
    for (int t = 0; t < 8; ++t) {
      if ((row + t) % 3 == 0) {
        m.patterns[0].at(row, t) = {static_cast<uint8_t>(40 + row), static_cast<uint8_t>(1 + t % 3),
                                    static_cast<uint8_t>(row * 7 % 213), it::fx(letters[(row + t) % 22]),
                                    static_cast<uint8_t>(row * 37 + t)};
      }
    }
  }
  m.patterns.push_back(m.patterns[0]);
  m.orders = {0, 1, 0};
  return m;
}

// Plays what was loaded for `ticks` ticks: every channel's volume stays in
// the range the drivers take, and a refused file plays nothing.
void play_a_while(int ticks = 300) {
  const bool loaded = it_mod.ord_num > 0;
  Play(0);
  for (int i = 0; i < ticks; ++i) {
    Tracker();
    for (int c = 0; c < PLAYER_CHANNELS; ++c) {
      ASSERT_LE(Get_Volume(c), 511);
      ASSERT_GE(Get_Volume(c), 0);
      if (!loaded) {
        ASSERT_EQ(Player_State.chan[c].status, CH_FREE);
      }
      GetFrequency(c);
      Player_State.chan[c].trigger = 0;
    }
  }
}

class LoaderFuzzTest : public ::testing::Test {
 protected:
  void SetUp() override { reset_engine(); }
  void TearDown() override { reset_engine(); }
};

TEST_F(LoaderFuzzTest, TruncatedFilesNeverFault) {
  const std::vector<uint8_t> good = it::write_module(rich_module());
  ASSERT_EQ(load_bytes(good), 1);
  int loaded = 0;
  for (size_t length = 0; length < good.size(); length += 1 + length / 16) {
    reset_engine();
    std::vector<uint8_t> cut(good.begin(), good.begin() + static_cast<long>(length));
    loaded += load_bytes(cut, "cut");
    play_a_while();
    if (HasFatalFailure()) FAIL() << "length " << length;
  }
  EXPECT_GT(loaded, 0);  // files cut inside the sample or pattern data still load
}

TEST_F(LoaderFuzzTest, CorruptedFilesNeverFault) {
  const std::vector<uint8_t> good = it::write_module(rich_module());
  std::mt19937 rng(1234);
  for (int round = 0; round < 300; ++round) {
    reset_engine();
    std::vector<uint8_t> bad = good;
    const int changes = 1 + round % 8;
    for (int k = 0; k < changes; ++k) {
      // Mostly the header, tables, instrument headers and patterns.
      size_t at = rng() % (round % 2 ? bad.size() : std::min<size_t>(bad.size(), 2600));
      bad[at] = static_cast<uint8_t>(rng());
    }
    load_bytes(bad, "corrupt");
    play_a_while();
    if (HasFatalFailure()) FAIL() << "round " << round;
  }
}

TEST_F(LoaderFuzzTest, HostileValuesInEveryPlace) {
  // Bytes that matter to the tables, set to their extremes one at a time.
  const std::vector<uint8_t> good = it::write_module(rich_module());
  for (size_t at = 0; at < std::min<size_t>(good.size(), 2400); ++at) {
    for (uint8_t v : {uint8_t{0x00}, uint8_t{0x7F}, uint8_t{0xFF}}) {
      if (good[at] == v) continue;
      reset_engine();
      std::vector<uint8_t> bad = good;
      bad[at] = v;
      load_bytes(bad, "hostile");
      play_a_while(40);
      if (HasFatalFailure()) FAIL() << "byte " << at << " = " << int{v};
    }
  }
}

}  // namespace
