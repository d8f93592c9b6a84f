// Effects and volume-column commands at the last value of each range, where
// one branch of the player ends and the next begins: the last value must
// still do what its range does, the first of the next range what that one
// does. Rates are the format's: C-5 at 8363 Hz scaled by 2^(n/192) for a
// slide of n, 2^(n/768) for an extra-fine one (16.16 values, rounded).
#include <gtest/gtest.h>

#include "music/tracker.h"
#include "support/music_engine_fixtures.h"

namespace {

using namespace music_test;

class EffectRangesTest : public ::testing::Test {
 protected:
  void TearDown() override { reset_engine(); }
};

auto volume = [](const TickLog& t) { return t.volume; };
auto frequency = [](const TickLog& t) { return t.frequency; };

TEST_F(EffectRangesTest, VolumeColumnRangesEndWhereTheNextBegins) {
  const int f = 8363;
  struct Case {
    uint8_t vol;
    std::vector<int> volumes, rates;  // the four ticks of row 1, volume 32 before
  } cases[] = {
      {74, {41, 41, 41, 41}, {f, f, f, f}},   // fine up by 9
      {75, {32, 32, 32, 32}, {f, f, f, f}},   // fine down by 0
      {84, {23, 23, 23, 23}, {f, f, f, f}},   // fine down by 9
      {85, {32, 32, 32, 32}, {f, f, f, f}},   // slide up by 0
      {94, {32, 41, 50, 59}, {f, f, f, f}},   // slide up by 9
      {95, {32, 32, 32, 32}, {f, f, f, f}},   // slide down by 0
      {104, {32, 23, 14, 5}, {f, f, f, f}},   // slide down by 9
      {105, {32, 32, 32, 32}, {f, f, f, f}},  // pitch down by 0
      {114, {32, 32, 32, 32}, {f, 7343, 6448, 5662}},  // pitch down by 4 * 9
      {115, {32, 32, 32, 32}, {f, f, f, f}},           // pitch up by 0
      {124, {32, 32, 32, 32}, {f, 9523, 10844, 12349}},  // pitch up by 4 * 9
  };
  for (const Case& c : cases) {
    Song song(8, 2);
    song.note(0, 0);
    song.at(1, 0) = {0, 0, c.vol, 0, 0};
    song.start();
    auto log = song.run(8);
    std::vector<TickLog> row1(log.begin() + 4, log.end());
    EXPECT_EQ(column(row1, volume), c.volumes) << int{c.vol};
    EXPECT_EQ(column(row1, frequency), c.rates) << int{c.vol};
  }
}

TEST_F(EffectRangesTest, VolumeColumnPortamentoSpeedsFromSlowestToFastest) {
  struct Case {
    uint8_t vol;
    int first_step;  // the rate after the first tick that slides, toward C-6
  } cases[] = {{it::vol_porta(1), 8393}, {it::vol_porta(8), 8363 * 104032 / 65536}, {it::vol_porta(9), 16726}};
  for (const Case& c : cases) {
    Song song(8, 2);
    song.note(0, 0);
    song.at(1, 0) = {72, 1, c.vol, 0, 0};
    song.start();
    auto log = song.run(6);
    EXPECT_EQ(log[4].frequency, 8363) << int{c.vol};
    EXPECT_EQ(log[5].frequency, c.first_step) << int{c.vol};
  }
}

TEST_F(EffectRangesTest, LetteredEffectsAtTheEndsOfTheirParameterRanges) {
  const int f = 8363;
  struct Case {
    char letter;
    uint8_t param;
    int speed;
    std::vector<int> rates;
  } slides[] = {
      {'F', 0xDF, 3, {f, 18706, 41842}},  // the largest plain slide, on the ticks after the first
      {'E', 0xDF, 3, {f, 3738, 1671}},
      {'F', 0xEF, 3, {8476, 8476, 8476}},  // extra-fine by 15, on the first tick only
      {'F', 0xFF, 3, {8828, 8828, 8828}},  // fine by 15, on the first tick only
      {'E', 0xFF, 3, {7922, 7922, 7922}},
  };
  for (const Case& c : slides) {
    Song song(8, 2);
    song.m.initial_speed = static_cast<uint8_t>(c.speed);
    song.note(0, 0, it::fx(c.letter), c.param);
    song.start();
    EXPECT_EQ(column(song.run(c.speed), frequency), c.rates) << c.letter << std::hex << int{c.param};
  }

  struct Tempo {
    uint8_t param;
    int tempo;  // from 125 after a row of 6 ticks, each tick sliding
  } tempos[] = {{0x0F, 35}, {0x10, 125}, {0x1F, 215}, {0x20, 32}, {0xFF, 255}};
  for (const Tempo& t : tempos) {
    Song song(8, 2);
    song.m.initial_speed = 6;
    song.m.initial_tempo = 125;
    song.note(0, 0, it::fx('T'), t.param);
    song.start();
    EXPECT_EQ(song.run(6)[5].tempo, t.tempo) << std::hex << int{t.param};
  }

  struct Pan {
    char letter;
    uint8_t param;
    int pan;
  } pans[] = {{'S', 0x80, 8}, {'S', 0x8F, 248}, {'X', 0xFF, 255}, {'X', 0x00, 0}};
  for (const Pan& p : pans) {
    Song song(8, 2);
    song.note(0, 0, it::fx(p.letter), p.param);
    song.start();
    EXPECT_EQ(song.run(1)[0].track_pan, p.pan) << p.letter << std::hex << int{p.param};
  }
}

TEST_F(EffectRangesTest, CutAndDelayAtTheFirstAndLastTickOfTheRow) {
  struct Case {
    uint8_t param;
    std::vector<int> status, trigger;
  } cases[] = {
      {0xC0, {0, 0, 0, 0}, {1, 0, 0, 0}},   // cut at once
      {0xC3, {1, 1, 1, 0}, {1, 0, 0, 0}},   // cut on the row's last tick
      {0xD0, {1, 1, 1, 1}, {1, 0, 0, 0}},   // no delay
      {0xD3, {1, 1, 1, 1}, {0, 0, 0, 1}},   // starts on the row's last tick
  };
  for (const Case& c : cases) {
    Song song(8, 2);
    song.note(0, 0, it::fx('S'), c.param);
    song.start();
    auto log = song.run(4);
    EXPECT_EQ(column(log, [](const TickLog& t) { return t.status; }), c.status) << std::hex << int{c.param};
    EXPECT_EQ(column(log, [](const TickLog& t) { return t.trigger; }), c.trigger) << std::hex << int{c.param};
  }
}

}  // namespace
