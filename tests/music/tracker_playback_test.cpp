// Pattern playback: rows and ticks, notes and instruments, new-note actions,
// the volume column, the song's loop, fade-out and volume envelopes.
#include <gtest/gtest.h>

#include "music/tracker.h"
#include "support/music_engine_fixtures.h"

namespace {

using namespace music_test;

class TrackerPlaybackTest : public ::testing::Test {
 protected:
  void TearDown() override { reset_engine(); }
  Song song{8, 2};
};

TEST_F(TrackerPlaybackTest, CellsAreReadOnTheRowTickOnly) {
  Song s(64, 1);
  s.m.initial_speed = 6;
  s.m.orders = {0, 0};
  s.note(1, 0);
  s.start();
  auto log = s.run(384);
  EXPECT_EQ(log[5].status, CH_FREE);   // row 0 still
  EXPECT_EQ(log[6].status, CH_PLAYING);  // the note of row 1 at tick 6
  EXPECT_EQ(log[6].tick, 0);
  EXPECT_EQ(Player_State.order, 1);  // 64 rows x 6 ticks later: the next position
  EXPECT_EQ(Player_State.row, 0);
  EXPECT_EQ(log[382].order, 0);
}

TEST_F(TrackerPlaybackTest, NoteStartSetsUpTheChannel) {
  song.note(0, 0);
  song.start();
  auto log = song.run(1);
  const Channel& ch = Player_State.chan[0];
  EXPECT_EQ(ch.status, CH_PLAYING);
  EXPECT_EQ(ch.sample, 1);
  EXPECT_EQ(ch.note_num, 60);
  EXPECT_EQ(ch.frequency, 8363);
  EXPECT_EQ(log[0].trigger, 1);
  EXPECT_EQ(ch.fade, 512);
  EXPECT_EQ(ch.key_on, 1);
  EXPECT_EQ(ch.volume, 32);
  EXPECT_EQ(ch.random_volume, 64);
  EXPECT_EQ(ch.vib_pos, 128);
  EXPECT_EQ(log[0].final_volume, 32 * 256 / 64);
}

TEST_F(TrackerPlaybackTest, InstrumentAloneAndNoteAloneComplete) {
  song.note(0, 0, 0, 0, 72);
  song.at(1, 0) = {0, 1, it::kNoVolume, 0, 0};    // instrument alone: last note, default volume
  song.at(2, 0) = {64, 0, it::kNoVolume, 0, 0};   // note alone: keeps the volume
  song.at(3, 0) = {0, 0, 1, 0, 0};                // volume 1 plays as 0
  song.at(4, 0) = {60, 0, it::kNoVolume, 0, 0};   // note alone at volume 0 stays 0
  song.start();
  auto log = song.run(4 * 5);
  EXPECT_EQ(log[4].trigger, 1);
  EXPECT_EQ(log[4].volume, 48);
  EXPECT_EQ(log[4].frequency, 2 * 8363);
  EXPECT_EQ(log[8].trigger, 1);
  EXPECT_EQ(log[8].volume, 48);
  EXPECT_EQ(log[8].frequency, 10536);  // E-5: 8363 Hz times 2^(4/12)
  EXPECT_EQ(log[12].volume, 0);
  EXPECT_EQ(log[16].trigger, 1);
  EXPECT_EQ(log[16].volume, 0);
}

TEST_F(TrackerPlaybackTest, VolumeColumnPanWithInstrumentTakesTheDefaultVolume) {
  song.at(0, 0) = {60, 1, it::vol_pan(16), 0, 0};
  song.start();
  auto log = song.run(1);
  EXPECT_EQ(log[0].track_pan, 64);
  EXPECT_EQ(log[0].volume, 48);
  EXPECT_EQ(Player_State.chan[0].pan, 64);
}

TEST_F(TrackerPlaybackTest, NoteOffCutAndOtherNoteValues) {
  it::Instrument& in = song.m.instruments[0];
  in.fadeout = 100;
  in.volume_envelope.enabled = true;
  in.volume_envelope.sustain = true;
  in.volume_envelope.sus_begin = in.volume_envelope.sus_end = 1;
  in.volume_envelope.nodes = {{64, 0}, {32, 2}, {0, 40}};
  song.note(0, 0);
  song.at(2, 0).note = it::kNoteOff;
  song.note(4, 1);
  song.at(5, 1).note = it::kNoteCut;
  song.note(6, 1);
  song.at(7, 1).note = 130;
  song.start();
  auto log = song.run(32);
  EXPECT_EQ(log[4].env_volume, 32 * 256);  // held at the single-point sustain loop
  EXPECT_EQ(log[7].env_volume, 32 * 256);
  EXPECT_EQ(log[8].key_on, 0);  // note off: out of the loop, fading
  EXPECT_EQ(log[8].fade, 412);
  EXPECT_LT(log[9].env_volume, 32 * 256);
  EXPECT_EQ(log[12].fade, 12);
  EXPECT_EQ(log[13].status, CH_FREE);  // faded out
  EXPECT_EQ(Player_State.chan[1].status, CH_PLAYING);  // note 130 changes nothing
}

TEST_F(TrackerPlaybackTest, NoteCutSilencesAtOnce) {
  song.note(0, 0);
  song.at(1, 0).note = it::kNoteCut;
  song.start();
  auto log = song.run(5);
  EXPECT_EQ(log[3].status, CH_PLAYING);
  EXPECT_EQ(log[4].status, CH_FREE);
  EXPECT_EQ(log[4].volume, 0);
}

TEST_F(TrackerPlaybackTest, NewNoteActionSendsTheOldNoteToTheBackground) {
  song.m.instruments[0].nna = it::NewNoteAction::Fade;
  song.m.instruments[0].fadeout = 64;
  song.note(0, 0);
  song.note(1, 0);
  song.note(2, 0);
  song.start();
  song.run(8);
  // Track 1 (channel 1) is free too: the lowest free channel is 1.
  EXPECT_EQ(Player_State.chan[0].status, CH_BACKGROUND);
  EXPECT_EQ(Player_State.chan[0].key_on, 0);
  EXPECT_EQ(Player_State.trk[0].host, 1);
  EXPECT_EQ(Player_State.chan[1].owner, 0);
  EXPECT_EQ(Player_State.chan[1].status, CH_PLAYING);
  EXPECT_EQ(Player_State.chan[0].fade, 512 - 4 * 64);
  // With every music channel sounding, the quietest background one is taken.
  for (int c = 2; c < 18; ++c) Player_State.chan[c].status = CH_PLAYING;
  song.run(1);
  EXPECT_EQ(Player_State.trk[0].host, 0);
  EXPECT_EQ(Player_State.chan[0].status, CH_PLAYING);
  EXPECT_EQ(Player_State.chan[1].status, CH_BACKGROUND);
}

TEST_F(TrackerPlaybackTest, NewNoteActionCutReplacesTheNote) {
  song.note(0, 0);
  song.note(1, 0, 0, 0, 72);
  song.start();
  auto log = song.run(5);
  EXPECT_EQ(Player_State.trk[0].host, 0);
  EXPECT_EQ(log[4].frequency, 2 * 8363);
  for (int c = 1; c < PLAYER_CHANNELS; ++c) EXPECT_EQ(Player_State.chan[c].status, CH_FREE);
}

TEST_F(TrackerPlaybackTest, TonePortamentoDoesNotRestartTheSample) {
  song.note(0, 0);
  song.at(1, 0) = {72, 1, it::kNoVolume, it::fx('G'), 0x40};
  song.at(2, 1) = {72, 1, it::kNoVolume, it::fx('G'), 0x40};  // free channel: starts
  song.at(3, 0) = {60, 0, it::vol_porta(9), 0, 0};           // volume-column porta
  song.start();
  auto log = song.run(16);
  EXPECT_EQ(log[4].trigger, 0);
  EXPECT_EQ(log[4].frequency, 8363);
  EXPECT_GT(log[5].frequency, 8363);
  EXPECT_EQ(log[7].frequency, 16724);  // three slides of 2^(64/192) from 8363, just short of C-6
  EXPECT_EQ(Player_State.chan[1].status, CH_PLAYING);
  EXPECT_EQ(Player_State.chan[1].frequency, 2 * 8363);
  EXPECT_EQ(log[12].trigger, 0);
  EXPECT_EQ(log[15].frequency, 8363);  // slid back down to C-5 at speed 255
}

TEST_F(TrackerPlaybackTest, VolumeColumnPortamentoNeverStartsANote) {
  song.at(0, 0) = {60, 1, it::vol_porta(3), 0, 0};
  song.start();
  auto log = song.run(4);
  EXPECT_EQ(log[0].status, CH_FREE);
  EXPECT_EQ(log[0].trigger, 0);
}

TEST_F(TrackerPlaybackTest, SongWrapResetsTempoAndSpeed) {
  Song s(2, 1, 2);
  s.m.initial_speed = 3;
  s.m.initial_tempo = 100;
  s.at(0, 0, 1) = {0, 0, it::kNoVolume, it::fx('A'), 2};
  s.at(1, 0, 1) = {0, 0, it::kNoVolume, it::fx('T'), 0xC0};
  s.start();
  auto log = s.run(6 + 2 + 2);
  EXPECT_EQ(log[6].speed, 2);
  EXPECT_EQ(log[8].tempo, 0xC0);
  EXPECT_EQ(log[9].order, 0);  // past the end marker: position 0
  EXPECT_EQ(log[9].row, 0);
  EXPECT_EQ(log[9].speed, 3);
  EXPECT_EQ(log[9].tempo, 100);
}

TEST_F(TrackerPlaybackTest, EnvelopeRunsNodeByNodeAndEnds) {
  it::Instrument& in = song.m.instruments[0];
  in.volume_envelope.enabled = true;
  in.volume_envelope.nodes = {{64, 0}, {0, 10}};
  song.note(0, 0);
  song.m.initial_speed = 20;
  song.start();
  auto log = song.run(13);
  EXPECT_EQ(log[0].env_volume, 0x4000);
  for (int t = 1; t <= 10; ++t) EXPECT_EQ(log[t].env_volume, 0x4000 - 1638 * t) << t;
  EXPECT_EQ(log[11].env_volume, 0);
  EXPECT_EQ(log[11].status, CH_PLAYING);
  EXPECT_EQ(log[12].status, CH_FREE);
  EXPECT_EQ(Player_State.chan[0].env_tick, ENV_DONE);
}

TEST_F(TrackerPlaybackTest, EnvelopeLoopRepeats) {
  it::Instrument& in = song.m.instruments[0];
  in.volume_envelope.enabled = true;
  in.volume_envelope.loop = true;
  in.volume_envelope.loop_begin = 1;
  in.volume_envelope.loop_end = 2;
  in.volume_envelope.nodes = {{64, 0}, {0, 2}, {64, 4}};
  song.note(0, 0);
  song.m.initial_speed = 50;
  song.start();
  auto log = song.run(40);
  EXPECT_EQ(log[39].status, CH_PLAYING);
  auto env = column(log, [](const TickLog& t) { return t.env_volume >> 8; });
  const std::vector<int> expected = {64, 32, 0, 0, 32, 64, 0, 32, 64, 0, 32, 64, 0};
  EXPECT_EQ(std::vector<int>(env.begin(), env.begin() + 13), expected);  // node 2 loops back to node 1
}

TEST_F(TrackerPlaybackTest, TrackOutsideThePatternKeepsItsEffect) {
  Song s(4, 2, 2);
  s.m.patterns[1] = it::Pattern(4, 1);
  s.note(0, 1);
  s.at(3, 1) = {0, 0, it::kNoVolume, it::fx('D'), 0x01};  // track 1, which pattern 1 lacks
  s.m.initial_speed = 2;
  s.start();
  auto log = s.run(14, 1);
  EXPECT_EQ(log[13].order, 1);
  EXPECT_EQ(log[13].volume, 32 - 4);  // one step on every tick but the row ticks
}

TEST_F(TrackerPlaybackTest, WhatCannotBePlayedStaysSilent) {
  Song s(4, 3);
  s.at(0, 0) = {60, 77, 64, 0, 0};  // an instrument the module lacks
  s.m.instruments[0].key_sample[61] = 50;  // a sample the module lacks
  s.at(0, 1) = {61, 1, 64, 0, 0};
  s.at(0, 2) = {60, 1, 64, it::fx('B'), 200};  // a jump past the order list
  s.start();
  auto log = s.run(8);
  EXPECT_EQ(Get_Volume(0), 0);
  EXPECT_EQ(Get_Volume(1), 0);
  EXPECT_EQ(Player_State.order, 0);  // the jump ended the song: back to the start
}

}  // namespace
