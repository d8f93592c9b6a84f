// Pitch arithmetic: the constant tables, note rates, slides in both modes,
// the rate of the current tick and the tempo setter.
#include <gtest/gtest.h>

#include <cmath>

#include "music/period.h"
#include "support/music_engine_fixtures.h"

namespace {

using music_test::reset_engine;

// rule(x) rounds 65536 × 2^x, a 16.16 fixed-point ratio; for example, rule(1) = 131072 and
// rule(-1/12) = 61858.
long rule(double exponent) { return std::lround(65536.0 * std::pow(2.0, exponent)); }

TEST(MusicPeriodTest, TablesFollowTheirRulesEntryByEntry) {
  // Note 60 has the ratio 1.0, and the ratio doubles every 12 notes, so note 72 gives 131072 and
  // note 0 gives 2048.
  for (int n = 0; n < 120; ++n) EXPECT_EQ(Pitch1616[n], rule((n - 60) / 12.0)) << n;
  for (int i = 0; i < 257; ++i) EXPECT_EQ(LinearUp1616[i], rule(i / 192.0)) << i;
  for (int i = 0; i < 16; ++i) EXPECT_EQ(FineUp1616[i], rule(i / 768.0)) << i;
  // The down tables are checked from index 1. At index 0 the rule gives 65536, and the two checks
  // below expect 65535 there.
  for (int i = 1; i < 257; ++i) EXPECT_EQ(LinearDown[i], rule(-i / 192.0)) << i;
  for (int i = 1; i < 16; ++i) EXPECT_EQ(FineDown[i], rule(-i / 768.0)) << i;
  EXPECT_EQ(LinearDown[0], 65535);
  EXPECT_EQ(FineDown[0], 65535);
  for (int i = 0; i < 256; ++i) {
    // The sine table holds one full period in 256 steps, scaled to ±64.
    EXPECT_EQ(sine_table[i], std::lround(64 * std::sin(2 * M_PI * i / 256))) << i;
  }
  // The short names must be the same tables as the 16.16 ones.
  EXPECT_EQ(PitchTable, Pitch1616);
  EXPECT_EQ(LinearUp, LinearUp1616);
  EXPECT_EQ(FineUp, FineUp1616);
}

// The values are written out as numbers, so a change to rule() cannot pass through both tests.
TEST(MusicPeriodTest, TablesHoldTheListedValues) {
  const std::pair<int, uint32_t> pitch[] = {{0, 2048},    {12, 4096},   {48, 32768}, {57, 55109},
                                            {59, 61858},  {60, 65536},  {61, 69433}, {69, 110218},
                                            {72, 131072}, {119, 1979448}};
  for (auto [n, v] : pitch) EXPECT_EQ(Pitch1616[n], v) << n;
  // Index 192 is one octave: up gives 131072 and down gives 32768.
  const int idx[] = {1, 2, 16, 32, 64, 128, 192, 255};
  const uint32_t up[] = {65773, 66011, 69433, 73562, 82570, 104032, 131072, 164545};
  const uint16_t down[] = {65300, 65065, 61858, 58386, 52016, 41285, 32768, 26102};
  for (int k = 0; k < 8; ++k) {
    EXPECT_EQ(LinearUp1616[idx[k]], up[k]);
    EXPECT_EQ(LinearDown[idx[k]], down[k]);
  }
  // fine_up[4] equals LinearUp1616[1] (65773), because 4/768 = 1/192.
  const uint32_t fine_up[16] = {65536, 65595, 65654, 65714, 65773, 65832, 65892, 65951,
                                66011, 66071, 66130, 66190, 66250, 66309, 66369, 66429};
  const uint16_t fine_down[16] = {65535, 65477, 65418, 65359, 65300, 65241, 65182, 65123,
                                  65065, 65006, 64947, 64889, 64830, 64772, 64713, 64655};
  for (int i = 0; i < 16; ++i) {
    EXPECT_EQ(FineUp1616[i], fine_up[i]);
    EXPECT_EQ(FineDown[i], fine_down[i]);
  }
  const std::pair<int, int> sine[] = {{0, 0},    {1, 2},     {2, 3},    {16, 24}, {32, 45},
                                      {48, 59},  {64, 64},   {96, 45},  {128, 0}, {160, -45},
                                      {192, -64}, {224, -45}, {255, -2}};
  for (auto [i, v] : sine) EXPECT_EQ(sine_table[i], v) << i;
}

class MusicPeriodChannelTest : public ::testing::Test {
 protected:
  // Sample 1 has a C-5 rate of 8363 and sits on channel 0, so a note's rate is 8363 scaled by that
  // note's pitch ratio.
  void SetUp() override {
    reset_engine();
    it_mod.smp_num = 1;
    sample_header[1].c5speed = 8363;
    Player_State.chan[0].sample = 1;
  }
  int32_t note_rate(int note) {
    Player_State.chan[0].note_num = note;
    return NoteFrequency(0);
  }
};

TEST_F(MusicPeriodChannelTest, NoteRatesFromTheC5Rate) {
  EXPECT_EQ(note_rate(60), 8363);
  EXPECT_EQ(note_rate(72), 2 * 8363);
  EXPECT_EQ(note_rate(48), 8363 / 2);  // the odd rate loses its half
  // Notes 0 and 120 both give the plain C-5 rate rather than a scaled one.
  EXPECT_EQ(note_rate(0), 8363);
  EXPECT_EQ(note_rate(120), 8363);
  Player_State.chan[0].note_num = 115;
  EXPECT_EQ(_NoteFrequency(0, 7), 8363);  // past note 119: the plain C-5 rate
  // 115 + 4 reaches 119, the last table entry, so it is still scaled.
  EXPECT_EQ(_NoteFrequency(0, 4), static_cast<int32_t>(8363LL * Pitch1616[119] / 65536));
}

TEST_F(MusicPeriodChannelTest, LinearSlides) {
  it_mod.flags = IT_LINEAR_SLIDES;
  const int32_t c = 8363;
  // In linear mode a slide of 192 multiplies by LinearUp1616[192] = 131072, which doubles the
  // rate. A slide of 256 leaves the rate unchanged, as a slide of 0 does.
  EXPECT_EQ(CSlideUp(c, 192), 2 * c);
  EXPECT_EQ(CSlideUp(c, 0), c);
  EXPECT_EQ(CSlideUp(c, 256), c);
  EXPECT_EQ(CSlideDown(c, 192), c / 2);
  EXPECT_EQ(CSlideDown(c, 0), c);
  EXPECT_EQ(CFineSlideUp(c, 16), c);
  // A fine slide of 4 multiplies by FineUp1616[4] = 65773 and drops the fraction.
  EXPECT_EQ(CFineSlideUp(c, 4), static_cast<int32_t>(int64_t{c} * 65773 / 65536));
  EXPECT_EQ(CFineSlideDown(c, 4), static_cast<int32_t>(int64_t{c} * 65300 / 65536));
  // Endless slides up are held at the top of the 32-bit range.
  int32_t r = c;
  // Each slide of 255 multiplies by about 2.51 (164545 / 65536), so 40 of them from 8363 would
  // pass INT32_MAX.
  for (int i = 0; i < 40; ++i) r = CSlideUp(r, 255);
  EXPECT_EQ(r, INT32_MAX);
}

TEST_F(MusicPeriodChannelTest, PeriodSlidesMoveInWholePeriodSteps) {
  it_mod.flags = 0;
  // Period mode works on p = PERIOD_CONSTANT / rate. A coarse slide moves p by 4 per step, and a
  // fine slide moves it by the amount itself.
  const int32_t r = 8363, p = PERIOD_CONSTANT / r;
  EXPECT_EQ(CSlideUp(r, 1), PERIOD_CONSTANT / (p - 4));
  EXPECT_EQ(CSlideDown(r, 1), PERIOD_CONSTANT / (p + 4));
  EXPECT_EQ(CFineSlideUp(r, 1), PERIOD_CONSTANT / (p - 1));
  EXPECT_EQ(CFineSlideDown(r, 3), PERIOD_CONSTANT / (p + 3));
  EXPECT_EQ(CSlideUp(0, 1), PERIOD_CONSTANT / (PERIOD_CONSTANT - 4));  // rate 0 counts as 1
  // The start is period 2, and subtracting 4 × 255 would take it below 1. The result is
  // PERIOD_CONSTANT, which is period 1.
  EXPECT_EQ(CSlideUp(PERIOD_CONSTANT / 2, 255), PERIOD_CONSTANT);      // period below 1
  // Even a slide by 0 passes the rate through the period once.
  EXPECT_EQ(CSlideUp(r, 0), PERIOD_CONSTANT / p);
}

TEST_F(MusicPeriodChannelTest, VibratoWinsOverArpeggio) {
  it_mod.flags = IT_LINEAR_SLIDES;
  Channel& ch = Player_State.chan[0];
  ch.frequency = 10000;
  ch.arp_frequency = 12000;
  ch.vib_delta = -3;
  // A nonzero vib_delta slides the base frequency down when negative and up when positive. Only
  // when it is 0 does a nonzero arp_frequency replace the base frequency.
  EXPECT_EQ(GetFrequency(0), CSlideDown(10000, 3));
  ch.vib_delta = 5;
  EXPECT_EQ(GetFrequency(0), CSlideUp(10000, 5));
  ch.vib_delta = 0;
  EXPECT_EQ(GetFrequency(0), 12000);
  ch.arp_frequency = 0;
  EXPECT_EQ(GetFrequency(0), 10000);
}

// No card is initialised here, yet the tempo still lands in Player_State.
TEST_F(MusicPeriodChannelTest, SetBPMStoresTheTempoWithoutACard) {
  SetBPM(150);
  EXPECT_EQ(Player_State.tempo, 150);
}

}  // namespace
