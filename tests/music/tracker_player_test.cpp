// Player state: starting the song, the final volume, host-channel choice,
// the portamento test and the random factor.
#include <gtest/gtest.h>

#include "music/tracker.h"
#include "pc/crt.h"
#include "support/music_engine_fixtures.h"

namespace {

using namespace music_test;

// SetUp writes the header and sample fields straight into the engine's globals, without going
// through a loaded file. Play() then works from these values.
class TrackerPlayerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    reset_engine();
    it_mod.ord_num = 3;
    it_mod.initial_speed = 6;
    it_mod.initial_tempo = 125;
    it_mod.global_vol = 128;
    // Channel pans are stored at a quarter scale: 32 becomes pan 128 and 64 becomes pan 256.
    it_mod.chnl_pan[0] = 32;
    it_mod.chnl_pan[5] = 64;
    it_mod.smp_num = 1;
    sample_header[1].global_vol = 64;
  }
  // A channel with every factor of the final volume at its full scale.
  Channel& full_scale(int c) {
    Channel& ch = Player_State.chan[c];
    ch.sample = 1;
    ch.volume = 64;
    ch.env_volume = 0x4000;
    ch.fade = 512;
    ch.random_volume = 64;
    // Pointing owner at track c ties the channel to trk[c]'s track_volume, which the cases change
    // through trk[0].
    ch.owner = static_cast<int8_t>(c);
    Player_State.trk[c].track_volume = 64;
    Player_State.global_volume = 128;
    return ch;
  }
};

// With ord_num 3, positions 0 to 3 are taken. 4 and −1 are ignored and leave order at 77.
TEST_F(TrackerPlayerTest, PlayAcceptsPositionsUpToTheOrderCount) {
  Player_State.order = 77;
  Play(4);
  Play(-1);
  EXPECT_EQ(Player_State.order, 77);
  Play(3);
  EXPECT_EQ(Player_State.order, 3);
}

TEST_F(TrackerPlayerTest, PlaySetsUpChannelsAndTracks) {
  // This channel is marked as playing, and after Play() it must come back free like every other
  // channel.
  Player_State.chan[4].status = CH_PLAYING;
  Play(0);
  const PlayerState& ps = Player_State;
  EXPECT_EQ(ps.speed, 6);
  EXPECT_EQ(ps.tempo, 125);
  EXPECT_EQ(ps.global_volume, 128);
  EXPECT_EQ(ps.row, 0);
  EXPECT_EQ(ps.tick, 0);
  for (int i = 0; i < PLAYER_CHANNELS; ++i) {
    EXPECT_EQ(ps.chan[i].status, CH_FREE);
    EXPECT_EQ(ps.chan[i].instrument, 1);
    EXPECT_EQ(ps.chan[i].volume, 64);
    EXPECT_EQ(ps.chan[i].env_volume, 0x4000);
    EXPECT_EQ(ps.chan[i].owner, i);
    EXPECT_EQ(ps.trk[i].track_volume, 64);
    EXPECT_EQ(ps.trk[i].host, i);
  }
  EXPECT_EQ(ps.trk[0].pan, 128);
  EXPECT_EQ(ps.chan[0].pan, 128);
  EXPECT_EQ(ps.trk[5].pan, 256);
}

// Factors that drop below full scale lower the result in proportion, and large results are capped
// at 511. A track volume of 255 would give 256 × 255 / 64 = 1020, which is capped to 511. A
// tremolo of −32 leaves a volume of 32 out of 64, giving 128.
TEST_F(TrackerPlayerTest, FinalVolumeScaleAndCap) {
  struct Case {
    const char* what;
    void (*change)(Channel&);
    int expected;
  } cases[] = {
      {"full scale", [](Channel&) {}, 256},
      {"global 64", [](Channel&) { Player_State.global_volume = 64; }, 128},
      {"fade 0", [](Channel& c) { c.fade = 0; }, 0},
      {"track volume 255", [](Channel&) { Player_State.trk[0].track_volume = 255; }, 511},
      {"global 255 random 95",
       [](Channel& c) {
         Player_State.global_volume = 255;
         c.random_volume = 95;
       },
       511},
      {"envelope half", [](Channel& c) { c.env_volume = 0x2000; }, 128},
      {"tremolo down", [](Channel& c) { c.trem_delta = -32; }, 128},
      {"no sample", [](Channel& c) { c.sample = 0; }, 0},
  };
  for (const Case& c : cases) {
    Channel& ch = full_scale(0);
    // full_scale() does not touch trem_delta, so it is cleared here, or the tremolo case would
    // leak into the cases after it.
    ch.trem_delta = 0;
    c.change(ch);
    EXPECT_EQ(Get_Volume(0), c.expected) << c.what;
  }
}

// The volume plus the tremolo delta is clamped to 0..64. 60 + 10 becomes 64, and 3 − 8 becomes 0.
TEST_F(TrackerPlayerTest, TrackVolIsClamped) {
  Channel& ch = Player_State.chan[2];
  ch.volume = 60;
  ch.trem_delta = 10;
  EXPECT_EQ(Track_Vol(2), 64);
  ch.volume = 3;
  ch.trem_delta = -8;
  EXPECT_EQ(Track_Vol(2), 0);
}

TEST_F(TrackerPlayerTest, FindHostPrefersFreeThenQuietestBackground) {
  for (int i = 0; i < 18; ++i) full_scale(i).status = CH_PLAYING;
  EXPECT_EQ(Find_Host(7), 7);  // all foreground: the argument
  Player_State.chan[5].status = CH_BACKGROUND;
  Player_State.chan[5].volume = 40;
  Player_State.chan[9].status = CH_BACKGROUND;
  Player_State.chan[9].volume = 40;
  EXPECT_EQ(Find_Host(7), 5);  // equal volumes: the lower number
  Player_State.chan[9].volume = 39;
  EXPECT_EQ(Find_Host(7), 9);  // strictly quieter
  Player_State.chan[3].status = CH_FREE;
  EXPECT_EQ(Find_Host(7), 3);
  // reset_engine() sets 18 music channels, so a free channel 20 is ignored and the quietest
  // background channel, 9, wins.
  Player_State.chan[20].status = CH_FREE;  // beyond the music voices
  Player_State.chan[3].status = CH_PLAYING;
  EXPECT_EQ(Find_Host(7), 9);
}

// On a playing or background channel using instrument 4, second arguments 7 and 12 return 0. Any
// other instrument or argument, or a free channel, returns 1.
TEST_F(TrackerPlayerTest, NoteTriggerOnlyHoldsBackAPortamentoOnASoundingChannel) {
  Channel& ch = Player_State.chan[1];
  ch.instrument = 4;
  ch.status = CH_PLAYING;
  EXPECT_EQ(NoteTrigger(1, 7, 4), 0);
  EXPECT_EQ(NoteTrigger(1, 12, 4), 0);
  EXPECT_EQ(NoteTrigger(1, 7, 5), 1);
  EXPECT_EQ(NoteTrigger(1, 6, 4), 1);
  ch.status = CH_BACKGROUND;
  EXPECT_EQ(NoteTrigger(1, 7, 4), 0);
  ch.status = CH_FREE;
  EXPECT_EQ(NoteTrigger(1, 7, 4), 1);
}

// The same seed is reused, so random(n) can be checked against crt_rand() % n. random(0) returns 0
// without taking a number from the sequence.
TEST_F(TrackerPlayerTest, RandomUsesTheSharedGenerator) {
  crt_srand(42);
  const int first = crt_rand(), second = crt_rand();
  crt_srand(42);
  EXPECT_EQ(random(0), 0);  // draws nothing
  EXPECT_EQ(random(10), first % 10);
  EXPECT_EQ(random(1000), second % 1000);
}

}  // namespace
