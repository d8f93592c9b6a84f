// An instrument's own pan (0..64, in the format's units of 4) as the player
// hears it: the track's pan, the channel's pan the mixer reads, and the
// UltraSound voice's balance (0 left .. 15 right) at both ends and the middle.
#include <gtest/gtest.h>

#include "music/frontend.h"
#include "music/gravis.h"
#include "music/tracker.h"
#include "pc/gf1.h"
#include "pc/pc.h"
#include "support/music_engine_fixtures.h"

namespace {

using namespace music_test;

class InstrumentPanTest : public ::testing::Test {
 protected:
  void TearDown() override {
    if (card_) {
      Deinit_Card();
      gf1::remove();
      pc::set_host(nullptr);
      Sound_CFG = SoundConfig{};
    }
    reset_engine();
  }

  // An UltraSound at 0x240 brought up as the game does it (26 voices, 18 of
  // them for the music).
  void open_ultrasound() {
    pc::reset();
    host_.t = pc::now();
    pc::set_host(&host_);
    gf1::Config cfg;
    cfg.port = 0x240;
    gf1::install(cfg);
    Sound_CFG = SoundConfig{};
    Sound_CFG.card_type = CARD_GUS;
    Sound_CFG.port = 0x240;
    Sound_CFG.dma = 1;
    Sound_CFG.irq = 5;
    Sound_CFG.memory = Gravis_Memsize();
    ASSERT_EQ(Init_Card(26), 0);
    Sound_CFG.music_channels = 18;
    card_ = true;
  }

  // One note on track 0 of a module whose instrument has `default_pan` and
  // whose channel pan is 16 (pan 64, left of the middle); runs the first tick,
  // which hands the channels to the card's driver.
  void play_first_tick(uint8_t default_pan) {
    Song song(8, 2);
    song.m.channel_pan[0] = 16;
    song.m.instruments[0].default_pan = default_pan;
    song.at(0, 0) = {60, 1, it::kNoVolume, 0, 0};
    if (!card_) reset_engine();
    ASSERT_EQ(load_module(song.m, "instrument_pan"), 1);
    Play(0);
    Tracker();
  }

  bool card_ = false;
  pc::VirtualClock host_;
};

struct PanCase {
  uint8_t default_pan;
  int pan, balance;
};
const PanCase kCases[] = {{0, 0, 0}, {32, 128, 8}, {64, 256, 15}, {0x80 | 32, 64, 4}};

TEST_F(InstrumentPanTest, TrackAndChannelTakeTheInstrumentsPan) {
  for (const PanCase& c : kCases) {
    play_first_tick(c.default_pan);
    const int host = Player_State.trk[0].host;
    EXPECT_EQ(Player_State.trk[0].pan, c.pan) << int{c.default_pan};
    EXPECT_EQ(Player_State.chan[host].pan, c.pan) << int{c.default_pan};
  }
}

TEST_F(InstrumentPanTest, UltrasoundVoiceIsPlacedByTheInstrumentsPan) {
  open_ultrasound();
  for (const PanCase& c : kCases) {
    play_first_tick(c.default_pan);
    const int host = Player_State.trk[0].host;  // the tick started its voice
    ASSERT_EQ(Player_State.chan[host].status, CH_PLAYING);
    EXPECT_EQ(gf1::card()->voice_state(host).balance, c.balance) << int{c.default_pan};
  }
}

}  // namespace
