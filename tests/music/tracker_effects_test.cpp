// Effects and volume-column commands, tick by tick.
#include <gtest/gtest.h>

#include <algorithm>

#include "music/tracker.h"
#include "support/music_engine_fixtures.h"

namespace {

using namespace music_test;

// Each test here fills in a fresh Song, starts it and checks the per-tick log it returns. The
// engine's state lives in globals such as Player_State, which the tests also read directly.
class TrackerEffectsTest : public ::testing::Test {
 protected:
  // reset_engine() clears the sound configuration, module header, samples, instruments and
  // Player_State. Without it, one test's channels and module would carry into the next.
  void TearDown() override { reset_engine(); }
  // One note (C-5, volume 32) with effect `letter` `param` on row 0 of track
  // 0, `speed` ticks per row; returns the log of `n` ticks.
  std::vector<TickLog> play(char letter, uint8_t param, int speed, int n, bool linear = true) {
    // The module fields are written before song.start(), the order every test here keeps.
    song.m.initial_speed = static_cast<uint8_t>(speed);
    song.m.linear_slides = linear;
    // A letter of 0 leaves the effect byte at 0, so no effect is set.
    song.note(0, 0, letter ? it::fx(letter) : 0, param);
    song.start();
    return song.run(n);
  }
  // Tests that need a clean song between cases assign a new Song(8, 2) over this one.
  Song song{8, 2};
};

// These projections go to column(), which pulls one field out of every tick of a log.
auto volume = [](const TickLog& t) { return t.volume; };
auto frequency = [](const TickLog& t) { return t.frequency; };
auto trigger = [](const TickLog& t) { return t.trigger; };

// At speed 4, four ticks cover exactly row 0. For 0x0F the volume drops 15 on each tick after the
// row tick and stops at 0 (32, 17, 2, 0). For 0xF0 it climbs by 15 and stops at 64. 0x3F and 0xF3
// change it once, on the row tick, giving 35 and 29. For 0x35 and 0xFF the volume does not change.
TEST_F(TrackerEffectsTest, VolumeSlideRule) {
  struct Case {
    uint8_t param;
    std::vector<int> volumes;
  } cases[] = {
      {0x0F, {32, 17, 2, 0}},  {0xF0, {32, 47, 62, 64}}, {0x3F, {35, 35, 35, 35}},
      {0xF3, {29, 29, 29, 29}}, {0x35, {32, 32, 32, 32}}, {0x03, {32, 29, 26, 23}},
      {0xFF, {32, 32, 32, 32}},
  };
  // The song is not rebuilt between cases. Each play() call rewrites row 0 and calls start()
  // again.
  for (const Case& c : cases) {
    // The hex parameter labels the failing case.
    EXPECT_EQ(column(play('D', c.param, 4, 4), volume), c.volumes) << std::hex << int{c.param};
  }
}

// At speed 3, log[3] is the first tick of row 1. The M of row 0 still shows there as 60. N 0x40
// then adds 4 on the next tick to reach 64, and holds at 64 on the tick after.
TEST_F(TrackerEffectsTest, TrackVolumeSetAndSlide) {
  song.at(0, 0) = {60, 1, 32, it::fx('M'), 0x3C};
  song.at(1, 0) = {0, 0, it::kNoVolume, it::fx('N'), 0x40};
  song.at(2, 0) = {0, 0, it::kNoVolume, it::fx('M'), 0xFF};  // not clamped
  song.m.initial_speed = 3;
  song.start();
  auto log = song.run(7);
  EXPECT_EQ(log[3].track_volume, 60);
  EXPECT_EQ(log[4].track_volume, 64);
  EXPECT_EQ(log[5].track_volume, 64);
  EXPECT_EQ(log[6].track_volume, 255);
}

// Each vector is the logged base rate on ticks 0 to 3 of a single row at speed 4, starting from
// 8363.
TEST_F(TrackerEffectsTest, PitchSlides) {
  const int f = 8363;
  auto up = [](int r, int n) {  // linear slide up by 5: 2^(5/192) in 16.16
    // The product is taken in 64 bits and truncated after every step, so the rounding compounds as
    // it does tick by tick.
    for (int i = 0; i < n; ++i) r = static_cast<int>(r * int64_t{66730} / 65536);
    return r;
  };
  struct Case {
    char letter;
    uint8_t param;
    bool linear;
    std::vector<int> rates;
  } cases[] = {
      {'F', 0x05, true, {f, up(f, 1), up(f, 2), up(f, 3)}},
      {'F', 0xF5, true, {up(f, 1), up(f, 1), up(f, 1), up(f, 1)}},
      {'F', 0xE5, true, {f * 65832LL / 65536, f * 65832LL / 65536, f * 65832LL / 65536, f * 65832LL / 65536}},
      {'F', 0xE0, true, {f, f, f, f}},
      {'F', 0xF0, true, {f, f, f, f}},
      {'F', 0xE7, true, {static_cast<int>(f * 65951LL / 65536), static_cast<int>(f * 65951LL / 65536),
                         static_cast<int>(f * 65951LL / 65536), static_cast<int>(f * 65951LL / 65536)}},
      {'E', 0x02, true, {f, f * 65065LL / 65536, static_cast<int>((f * 65065LL / 65536) * 65065LL / 65536),
                         static_cast<int>(((f * 65065LL / 65536) * 65065LL / 65536) * 65065LL / 65536)}},
      {'F', 0xF0, false, {PERIOD_CONSTANT / (PERIOD_CONSTANT / f), PERIOD_CONSTANT / (PERIOD_CONSTANT / f),
                          PERIOD_CONSTANT / (PERIOD_CONSTANT / f), PERIOD_CONSTANT / (PERIOD_CONSTANT / f)}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(column(play(c.letter, c.param, 4, 4, c.linear), frequency), c.rates)
        << c.letter << std::hex << int{c.param};
  }
}

// A 7 shows up as speed 7 on the very first tick.
TEST_F(TrackerEffectsTest, SpeedAndTempo) {
  auto log = play('A', 7, 4, 1);
  EXPECT_EQ(log[0].speed, 7);
  // The engine and song are both rebuilt, so the previous note and speed don't carry over.
  reset_engine();
  song = Song(8, 2);
  log = play('A', 0, 4, 3);  // every tick a row
  EXPECT_EQ(column(log, [](const TickLog& t) { return t.row; }), (std::vector<int>{1, 2, 3}));

  // log[5] is the sixth tick at speed 6. The expected values differ from the start by six steps:
  // 125 + 6 × 10 = 185 and 125 − 6 × 5 = 95. Upward slides stop at 255 and downward ones at 1.
  // 0x80 sets the tempo to 128 outright.
  struct Case {
    uint8_t param, start, expected;
  } tempos[] = {{0x1A, 125, 185}, {0x1A, 250, 255}, {0x05, 125, 95}, {0x0F, 10, 1}, {0x80, 125, 128}};
  for (const Case& c : tempos) {
    song = Song(8, 2);
    song.m.initial_tempo = c.start;
    log = play('T', c.param, 6, 6);
    EXPECT_EQ(log[5].tempo, c.expected) << std::hex << int{c.param};
  }
}

// W 0x05 takes 5 off on each tick after the row tick. From 128 this gives 123, 118, 113.
TEST_F(TrackerEffectsTest, GlobalVolume) {
  auto log = play('W', 0x05, 4, 4);
  EXPECT_EQ(column(log, [](const TickLog& t) { return t.global_volume; }), (std::vector<int>{128, 123, 118, 113}));
  song = Song(8, 2);
  song.m.global_volume = 20;
  log = play('W', 0x05, 4, 4);
  // Starting from 20, the test expects the value to hold at 10 on the last tick.
  EXPECT_EQ(column(log, [](const TickLog& t) { return t.global_volume; }), (std::vector<int>{20, 15, 10, 10}));
  song = Song(8, 2);
  // V 0x00 sets the global volume to 0 on the row tick itself.
  log = play('V', 0x00, 4, 1);
  EXPECT_EQ(log[0].global_volume, 0);
}

// The low nibble is the retrigger interval in ticks. 0x34 fires again at tick 4 and 0x05 at tick
// 5, while 0x80 and 0x00 never fire after the note start. The high nibble changes the volume: x =
// 3 takes 32 to 28, and x = 0 keeps it at 32.
TEST_F(TrackerEffectsTest, RetriggerTimesAndVolumeChanges) {
  struct Case {
    uint8_t param;
    std::vector<int> triggers;
  } cases[] = {
      {0x34, {1, 0, 0, 0, 1, 0}}, {0x05, {1, 0, 0, 0, 0, 1}}, {0x80, {1, 0, 0, 0, 0, 0}},
      {0x00, {1, 0, 0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    song = Song(8, 2);
    auto log = play('Q', c.param, 6, 6);
    EXPECT_EQ(column(log, trigger), c.triggers) << std::hex << int{c.param};
    if (c.param == 0x34) {
      EXPECT_EQ(log[4].volume, 28);
    }
    if (c.param == 0x05) {
      EXPECT_EQ(log[5].volume, 32);
    }
  }
  // From volume 32, by x = 0 .. 15.
  const int after[16] = {32, 31, 30, 28, 24, 16, 21, 16, 32, 33, 34, 36, 40, 48, 48, 64};
  for (int x = 0; x < 16; ++x) {
    song = Song(8, 2);
    // An interval of 1 at speed 2 makes log[1] the first retrigger.
    auto log = play('Q', static_cast<uint8_t>(x << 4 | 1), 2, 2);
    EXPECT_EQ(log[1].volume, after[x]) << x;
  }
}

// S C3 cuts the note at tick 3, so the status reads 1, 1, 1, 0, 0, 0.
TEST_F(TrackerEffectsTest, NoteCutAndDelay) {
  auto log = play('S', 0xC3, 6, 6);
  EXPECT_EQ(column(log, [](const TickLog& t) { return t.status; }), (std::vector<int>{1, 1, 1, 0, 0, 0}));
  song = Song(8, 2);
  // S C7 asks for tick 7, but a row of speed 6 never reaches it, so the note keeps playing.
  log = play('S', 0xC7, 6, 6);
  EXPECT_EQ(log[5].status, CH_PLAYING);
  song = Song(8, 2);
  // S D2 holds the note back until tick 2.
  log = play('S', 0xD2, 6, 6);
  EXPECT_EQ(column(log, trigger), (std::vector<int>{0, 0, 1, 0, 0, 0}));
  song = Song(8, 2);
  log = play('S', 0xE2, 6, 1);  // other S commands do not hold the note back
  EXPECT_EQ(log[0].trigger, 1);
}

TEST_F(TrackerEffectsTest, Panning) {
  // S 0x84 is expected to give a track pan of 72.
  EXPECT_EQ(play('S', 0x84, 4, 1)[0].track_pan, 72);
  song = Song(8, 2);
  // X 0x80 sets both the track's pan and its host channel's pan to 128.
  auto log = play('X', 0x80, 4, 1);
  EXPECT_EQ(log[0].track_pan, 128);
  EXPECT_EQ(Player_State.chan[0].pan, 128);
  song = Song(8, 2);
  song.m.channel_pan[0] = 2;  // pan 8: slides left stop at 0
  log = play('P', 0x30, 4, 4);
  EXPECT_EQ(column(log, [](const TickLog& t) { return t.track_pan; }), (std::vector<int>{8, 0, 0, 0}));
  song = Song(8, 2);
  song.m.channel_pan[0] = 62;
  log = play('P', 0x02, 4, 4);
  EXPECT_EQ(column(log, [](const TickLog& t) { return t.track_pan; }), (std::vector<int>{248, 255, 255, 255}));
}

// Speed 40 keeps all 40 logged ticks inside row 0, so the effect is read only once.
TEST_F(TrackerEffectsTest, VibratoAndTremoloDepths) {
  // Returns the smallest and largest values of a column as a pair.
  auto extremes = [](const std::vector<int>& v) {
    return std::make_pair(*std::min_element(v.begin(), v.end()), *std::max_element(v.begin(), v.end()));
  };
  auto log = play('H', 0x48, 40, 40);
  auto vib = column(log, [](const TickLog& t) { return t.vib_delta; });
  // With depth 8 the vibrato delta swings between −8 and 8. Old effects double that to ±16, and
  // tremolo with the same parameter spans ±16.
  EXPECT_EQ(extremes(vib), std::make_pair(-8, 8));
  EXPECT_EQ(vib[0], -3);                              // position 144: below the centre,
  EXPECT_EQ(log[0].rate, 8363 * 64830 / 65536);      // by 2^(-3/192)
  EXPECT_EQ(Player_State.chan[0].frequency, 8363);    // the base rate is untouched
  song = Song(8, 2);
  song.m.old_effects = true;
  vib = column(play('H', 0x48, 40, 40), [](const TickLog& t) { return t.vib_delta; });
  EXPECT_EQ(extremes(vib), std::make_pair(-16, 16));
  song = Song(8, 2);
  auto trem = column(play('R', 0x48, 40, 40), [](const TickLog& t) { return t.trem_delta; });
  EXPECT_EQ(extremes(trem), std::make_pair(-16, 16));
}

// Starting with the base rate on tick 0, J 0x47 cycles through the base note, the note 4 semitones
// up and the note 7 up, one per tick.
TEST_F(TrackerEffectsTest, ArpeggioCyclesThreeRates) {
  auto rates = column(play('J', 0x47, 6, 7), [](const TickLog& t) { return t.rate; });
  // C-5, four and seven semitones up: 8363 Hz times 2^(4/12) and 2^(7/12).
  const int n = 8363, n4 = 10536, n7 = 12530;
  EXPECT_EQ(rates, (std::vector<int>{n, n4, n7, n, n4, n7, n}));
}

// At speed 2, the C on row 1 is read at log[2], and by log[3] the next order is playing.
TEST_F(TrackerEffectsTest, BreakAndJump) {
  Song s(4, 1, 2);
  s.note(1, 0, it::fx('C'), 0x10);
  s.m.initial_speed = 2;
  s.start();
  auto log = s.run(4);
  EXPECT_EQ(log[3].order, 1);
  EXPECT_EQ(log[3].row, 0);  // row 0, not row 16

  // A 3 on row 0 sets the speed, and B 0 on row 3 jumps back to order 0.
  Song j(4, 1, 1);
  j.at(0, 0) = {0, 0, it::kNoVolume, it::fx('A'), 3};
  j.at(3, 0) = {0, 0, it::kNoVolume, it::fx('B'), 0};
  j.m.initial_tempo = 90;
  j.start();
  log = j.run(12);
  EXPECT_EQ(log[11].order, 0);
  EXPECT_EQ(log[11].row, 0);
  EXPECT_EQ(log[11].speed, 3);  // a jump back does not reset the speed
}

TEST_F(TrackerEffectsTest, SampleOffset) {
  auto log = play('O', 0x12, 4, 1);
  // The offset parameter shows up multiplied by 256: 0x12 gives 0x1200.
  EXPECT_EQ(Player_State.chan[0].offset, 0x1200);
}

// The command sits on row 1 at speed 4, so only log[4] to log[7] are checked. Fine slides change
// the volume once: 32 to 37 or 27. Ordinary slides act on each later tick, so down 9 gives 23, 14,
// 5. Pitch down 2 slides by 2^(−8/192) per tick and pitch up 1 by 2^(4/192). The column's vibrato
// leaves the base frequency unchanged, since vibrato only shows in the played rate.
TEST_F(TrackerEffectsTest, VolumeColumnCommands) {
  const int f = 8363;
  // Slides by 2^(-8/192) and 2^(4/192), in 16.16.
  auto down8 = [](int r) { return static_cast<int>(r * int64_t{63670} / 65536); };
  auto up4 = [](int r) { return static_cast<int>(r * int64_t{66489} / 65536); };
  struct Case {
    uint8_t vol;
    std::vector<int> volumes, rates;
  } cases[] = {
      {it::vol_fine_up(5), {37, 37, 37, 37}, {f, f, f, f}},
      {it::vol_fine_down(5), {27, 27, 27, 27}, {f, f, f, f}},
      {it::vol_slide_up(5), {32, 37, 42, 47}, {f, f, f, f}},
      {it::vol_slide_down(9), {32, 23, 14, 5}, {f, f, f, f}},
      {it::vol_pitch_down(2), {32, 32, 32, 32}, {f, down8(f), down8(down8(f)), down8(down8(down8(f)))}},
      {it::vol_pitch_up(1), {32, 32, 32, 32}, {f, up4(f), up4(up4(f)), up4(up4(up4(f)))}},
      {it::vol_vibrato(3), {32, 32, 32, 32}, {f, f, f, f}},
  };
  for (const Case& c : cases) {
    song = Song(8, 2);
    song.m.initial_speed = 4;
    song.note(0, 0);
    song.at(1, 0) = {0, 0, c.vol, 0, 0};
    song.start();
    auto log = song.run(8);
    // The first four entries belong to row 0 and are dropped.
    std::vector<TickLog> row1(log.begin() + 4, log.end());
    EXPECT_EQ(column(row1, volume), c.volumes) << int{c.vol};
    EXPECT_EQ(column(row1, frequency), c.rates) << int{c.vol};
  }
}

}  // namespace
