// Sample mode: a module whose header says it has no instruments plays each
// sample through a plain instrument the loader makes.
#include <gtest/gtest.h>

#include "support/music_engine_fixtures.h"

namespace {

using namespace music_test;

class SampleModeTest : public ::testing::Test {
 protected:
  void SetUp() override { reset_engine(); }
  void TearDown() override { reset_engine(); }

  // Three samples in sample mode; the second with a default pan, the third
  // quieter; the file also holds one leftover instrument that maps every
  // note to sample 1 (a tracker keeps them when switching modes).
  static it::Module module() {
    it::Module m = basic_module(3, 4, 3);
    m.sample_mode = true;
    m.instruments.resize(1);
    m.samples[1].default_pan = 0x80 | 10;
    m.samples[2].default_volume = 20;
    m.patterns[0].at(0, 0) = {60, 2, it::kNoVolume, 0, 0};
    m.patterns[0].at(0, 1) = {48, 3, it::kNoVolume, 0, 0};
    m.patterns[0].at(0, 2) = {72, 1, it::kNoVolume, 0, 0};
    return m;
  }
};

TEST_F(SampleModeTest, EverySampleGetsAPlainInstrument) {
  ASSERT_EQ(load_module(module()), 1);
  EXPECT_TRUE(Load_Info.sample_mode);
  ASSERT_EQ(it_mod.ins_num, 3);
  for (int n = 1; n <= 3; ++n) {
    const Instrument& in = ins[n];
    for (int note = 0; note < 120; ++note) {
      ASSERT_EQ(in.keyboard[note][0], note) << n;
      ASSERT_EQ(in.keyboard[note][1], n) << n;
    }
    EXPECT_EQ(in.vol_env.env_flags & ENV_ON, 0) << n;
    EXPECT_EQ(in.fadeout, 0) << n;
    EXPECT_EQ(in.nna, 0) << n;
    EXPECT_EQ(in.random_vol, 0) << n;
  }
  EXPECT_EQ(ins[1].default_pan, 0x80);  // the sample has no pan of its own: none
  EXPECT_EQ(ins[2].default_pan, 10);
}

TEST_F(SampleModeTest, NotesPlayTheirSampleAtTheirPitchVolumeAndPan) {
  ASSERT_EQ(load_module(module()), 1);
  Play(0);
  ticks(1);
  const PlayerState& ps = Player_State;
  struct Want {
    int track, sample, note, volume, pan;
  } wants[] = {{0, 2, 60, 64, 40}, {1, 3, 48, 20, 128}, {2, 1, 72, 64, 128}};
  for (const Want& w : wants) {
    const Channel& ch = ps.chan[ps.trk[w.track].host];
    EXPECT_EQ(ch.status, CH_PLAYING) << w.track;
    EXPECT_EQ(ch.sample, w.sample) << w.track;
    EXPECT_EQ(ch.note_num, w.note) << w.track;
    EXPECT_EQ(ch.volume, w.volume) << w.track;
    EXPECT_EQ(ps.trk[w.track].pan, w.pan) << w.track;
  }
}

// Instrument mode keeps the file's instruments.
TEST_F(SampleModeTest, InstrumentModeReadsTheFilesInstruments) {
  it::Module m = module();
  m.sample_mode = false;
  m.instruments.resize(3);
  ASSERT_EQ(load_module(m), 1);
  EXPECT_FALSE(Load_Info.sample_mode);
  EXPECT_EQ(ins[1].keyboard[60][1], 1);  // the leftover instrument: all notes to sample 1
  EXPECT_EQ(ins[2].keyboard[60][1], 0);  // new instruments map no sample
}

}  // namespace
