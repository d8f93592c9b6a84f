/*
 * Tests the Sound Blaster driver. The driver fills the software mixer's `voice` array from the
 * tracker's `Player_State` channels and sample headers. `Blaster_Player` updates one voice per
 * music channel each tick, while `Blaster_FX` starts effects on the voices from `music_channels`
 * up to `channels`. `SBVol` maps engine volume to mixer volume, and `Blaster_BPM` sets the tick
 * length. All of this state is global, so the fixture saves and restores it.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "music/blaster.h"
#include "music/loader.h"
#include "music/state.h"
#include "sound/card.h"
#include "sound/smix.h"

namespace {

struct SbDriverTest : ::testing::Test {
  SoundConfig saved_cfg = Sound_CFG;
  void SetUp() override {
    Sound_CFG.mix_rate = 44100;
    Sound_CFG.channels = 26;
    Sound_CFG.music_channels = 18;
    Blaster_FX_Channel = 0;
    // Every voice starts with `done` set, which the tests treat as silent.
    for (Voice& v : voice) v = Voice{0, 0, 0, 0, 0, 0, 1, 0};
    std::memset(&Player_State, 0, sizeof Player_State);
    std::memset(&sample_header[1], 0, sizeof sample_header[1] * 3);
    // Sample start 4 * 32 = 128, so the loop runs from 228 to 1128.
    sample_header[1].wram_pos = 4;  // byte 128
    sample_header[1].loop_begin = 100;
    sample_header[1].loop_end = 1000;
    // Flag 0x10 gives loop mode 8 on music voices.
    sample_header[1].flags = 0x10;
    sample_header[1].global_vol = 64;
  }
  void TearDown() override { Sound_CFG = saved_cfg; }

  // Channel i playing sample 1 at `rate` Hz with every volume factor at full
  // scale (final volume 256).
  static Channel& playing(int i, int32_t rate) {
    Channel& c = Player_State.chan[i];
    c.status = CH_PLAYING;
    c.sample = 1;
    c.frequency = rate;
    c.volume = 64;
    c.env_volume = 0x4000;
    c.fade = 512;
    c.random_volume = 64;
    c.owner = static_cast<int8_t>(i);
    Player_State.trk[i].track_volume = 64;
    Player_State.global_volume = 128;
    return c;
  }
};

// Halves the value and then limits it to 0..255: 1 becomes 0, 600 becomes 255 and -4 becomes 0.
TEST_F(SbDriverTest, SBVolHalvesAndLimits) {
  struct Case {
    int in, out;
  } cases[] = {{511, 255}, {1, 0}, {0, 0}, {256, 128}, {-4, 0}, {600, 255}};
  for (const Case& c : cases) EXPECT_EQ(SBVol(c.in), c.out) << c.in;
}

// The step is rounded, not truncated: 24050 * 4096 / 44100 = 2233.76, which becomes 2234.
TEST_F(SbDriverTest, EffectStepsAreRatesIn4096thsOfTheMixRate) {
  struct Case {
    int rate;
    uint32_t step;
  } cases[] = {{44100, 4096}, {22050, 2048}, {24050, 2234}, {0, 0}};
  for (const Case& c : cases) {
    Blaster_FX(1, 255, c.rate, 128);
    EXPECT_EQ(voice[Blaster_FX_Channel].step, c.step) << c.rate;
  }
}

// With voices 18..25 spare, a channel index of 0 first lands on 19. After 25 it wraps to 18.
// `SBVol` turns 200 into 100.
TEST_F(SbDriverTest, EffectsRotateOverTheSpareVoices) {
  const int want[] = {19, 20, 21, 22, 23, 24, 25, 18, 19};
  for (int w : want) {
    Blaster_FX(1, 200, 22050, 128);
    ASSERT_EQ(Blaster_FX_Channel, w);
    const Voice& v = voice[w];
    EXPECT_EQ(v.done, 0);
    EXPECT_EQ(v.volume, 100);
    EXPECT_EQ(v.position, 128u);        // from the sample's first byte
    EXPECT_EQ(v.loop_start, 228u);
    EXPECT_EQ(v.end, 1128u);
    EXPECT_EQ(v.loop_mode, 0);          // once, although the sample loops
  }
}

// With no spare voice, nothing starts, yet the channel index still becomes 18.
TEST_F(SbDriverTest, NoSpareVoicesNoEffect) {
  Sound_CFG.channels = 18;
  Blaster_FX(1, 255, 44100, 128);
  for (const Voice& v : voice) EXPECT_EQ(v.done, 1);
  EXPECT_EQ(Blaster_FX_Channel, 18);
}

// The offset is added to the start byte, 128 + 256. A final volume of 256 becomes 128. Both
// `trigger` and `offset` are consumed.
TEST_F(SbDriverTest, TickStartsTriggeredSamplesAtTheirOffset) {
  Channel& c = playing(3, 22050);
  c.trigger = 1;
  c.offset = 256;
  Blaster_Player();
  const Voice& v = voice[3];
  EXPECT_EQ(v.done, 0);
  EXPECT_EQ(v.position, 128u + 256);
  EXPECT_EQ(v.step, 2048u);
  EXPECT_EQ(v.volume, 128);
  EXPECT_EQ(v.loop_mode, 8);
  EXPECT_EQ(c.trigger, 0);
  EXPECT_EQ(c.offset, 0);
}

// A trigger above 1 only counts down, while rate and volume follow at once and the position stays
// 555. The sample starts on the tick where the count leaves 1.
TEST_F(SbDriverTest, TickFollowsRateAndVolumeWithoutRestarting) {
  Channel& c = playing(0, 44100);
  voice[0] = Voice{10, 1, 2, 0, 0, 99, 0, 555};
  c.trigger = 3;  // starts two ticks later
  Blaster_Player();
  EXPECT_EQ(c.trigger, 2);
  EXPECT_EQ(voice[0].position, 555u);
  EXPECT_EQ(voice[0].step, 4096u);
  EXPECT_EQ(voice[0].volume, 128);
  Blaster_Player();  // 2 becomes 1: the sample starts
  EXPECT_EQ(voice[0].position, 128u);
  EXPECT_EQ(c.trigger, 0);
}

// Channel 5 is free because of the memset, so its voice is silenced. Voice 20 lies past
// `music_channels` (18), so the tick leaves it alone.
TEST_F(SbDriverTest, FreeChannelsSilenceTheirVoices) {
  voice[5] = Voice{200, 0, 100, 8, 0, 4096, 0, 10};
  Blaster_Player();
  EXPECT_EQ(voice[5].done, 1);
  voice[20] = Voice{200, 0, 100, 8, 0, 4096, 0, 10};  // an effect voice: not the tick's
  Blaster_Player();
  EXPECT_EQ(voice[20].done, 0);
}

// 0x40 counts only together with 0x10, which raises mode 8 to 16.
TEST_F(SbDriverTest, LoopModeFromTheSampleFlags) {
  struct Case {
    uint8_t flags;
    int mode;
  } cases[] = {{0x50, 16}, {0x10, 8}, {0x40, 0}, {0x00, 0}};
  for (const Case& k : cases) {
    sample_header[1].flags = k.flags;
    Channel& c = playing(0, 44100);
    c.trigger = 1;
    Blaster_Player();
    EXPECT_EQ(voice[0].loop_mode, k.mode) << int(k.flags);
  }
}

}  // namespace

namespace {

// The tick follows every tempo the format allows: the mixer's own rule from
// 80 up (whole ticks per second), 2.5 / bpm seconds for 32..79, and a tempo
// below 32 (reached only by a slide) keeps the tick it had.
TEST_F(SbDriverTest, TickLengthForEveryTempoOfTheFormat) {
  // `sampling_rate` is global, so it is saved and restored around the test.
  const int32_t saved_rate = sampling_rate;
  sampling_rate = 44100;
  struct Case {
    int bpm;
    int32_t gap;
  } cases[] = {{125, 882}, {80, 1378}, {255, 432}, {79, 1395}, {75, 1470}, {32, 3445}, {31, 3445}, {1, 3445}};
  for (const Case& c : cases) {
    Blaster_BPM(c.bpm);
    EXPECT_EQ(SB_Gap, c.gap) << c.bpm;
    EXPECT_EQ(row_bytes, c.gap) << c.bpm;
  }
  for (int bpm = 80; bpm <= 255; ++bpm) {
    Blaster_BPM(bpm);
    const int32_t by_rule = SB_Gap;
    // From 80 up, `Blaster_BPM` must agree with `SB_TimeGap` for every tempo.
    SB_TimeGap(bpm);
    EXPECT_EQ(by_rule, SB_Gap) << bpm;
  }
  sampling_rate = saved_rate;
}

}  // namespace
