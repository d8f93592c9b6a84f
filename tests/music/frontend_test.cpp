// Sound configuration: reading "BLASTER" and "ULTRASND", the voice split,
// and the front end with no card.
#include <gtest/gtest.h>

#include <cstdlib>

#include "music/frontend.h"
#include "music/blaster.h"
#include "music/loader.h"
#include "sound/smix.h"
#include "support/music_engine_fixtures.h"

namespace {

// Both variables are cleared so that the host environment cannot steer detection.
class MusicFrontendTest : public ::testing::Test {
 protected:
  void SetUp() override {
    unsetenv("BLASTER");
    unsetenv("ULTRASND");
    Sound_CFG = SoundConfig{};
  }
  void TearDown() override {
    unsetenv("BLASTER");
    unsetenv("ULTRASND");
    music_test::reset_engine();
  }
};

// The letter is matched with case. A flag of 1 reads hex, so "A220" gives 0x220; a flag of 0 reads
// a leading 0 as octal, so "I010" gives 8. A miss returns 0 and leaves the value unchanged.
TEST_F(MusicFrontendTest, GetSettingReadsTheNumberAfterTheLetter) {
  const char* text = "A220 I5 D1 H5 T6";
  int32_t v = -1;
  EXPECT_EQ(get_setting(text, 'A', 1, &v), 1);
  EXPECT_EQ(v, 0x220);
  EXPECT_EQ(get_setting(text, 'I', 0, &v), 1);
  EXPECT_EQ(v, 5);
  EXPECT_EQ(get_setting(text, 'H', 0, &v), 1);
  EXPECT_EQ(v, 5);
  v = 77;
  EXPECT_EQ(get_setting(text, 'a', 1, &v), 0);  // with case
  EXPECT_EQ(get_setting(text, 'Q', 0, &v), 0);
  EXPECT_EQ(v, 77);
  EXPECT_EQ(get_setting("I010", 'I', 0, &v), 1);  // a leading 0 reads octal
  EXPECT_EQ(v, 8);
  EXPECT_EQ(get_setting("D3x I7", 'D', 0, &v), 1);  // stops at a character that does not fit
  EXPECT_EQ(v, 3);
}

// Only the first 255 characters are searched, so "A330" at position 1000 is never seen.
TEST_F(MusicFrontendTest, GetSettingHandlesVeryLongValues) {
  std::string text(1000, 'x');
  text += "A330";
  int32_t v = 5;
  EXPECT_EQ(get_setting(text.c_str(), 'A', 1, &v), 0);  // beyond the 255 characters read
  EXPECT_EQ(v, 5);
}

struct BlasterCase {
  const char* value;
  int card_type;
  int port, irq, dma, dma16;
};

// A nonzero H value makes the card an SB16 and becomes `dma16`, while "H0" stays SB. Missing
// fields take A220 I5 D1. Memory, voices and mix rate are fixed for every case.
TEST_F(MusicFrontendTest, BlasterVariableSelectsTheCard) {
  const BlasterCase cases[] = {
      {"A220 I5 D1 H5 T6", CARD_SB16, 0x220, 5, 1, 5},
      {"A240 I7 D3 T4", CARD_SB, 0x240, 7, 3, 0},
      {"A220 I5 D1 H0", CARD_SB, 0x220, 5, 1, 0},
      {"A220 I5 D1 H7", CARD_SB16, 0x220, 5, 1, 7},
      {"T6", CARD_SB, 0x220, 5, 1, 0},  // absent parts: the factory settings
  };
  for (const auto& c : cases) {
    setenv("BLASTER", c.value, 1);
    SoundConfig cfg{};
    Detect_Card(&cfg);
    EXPECT_EQ(cfg.card_type, c.card_type) << c.value;
    EXPECT_EQ(cfg.port, c.port) << c.value;
    EXPECT_EQ(cfg.irq, c.irq) << c.value;
    EXPECT_EQ(cfg.dma, c.dma) << c.value;
    EXPECT_EQ(cfg.dma16, c.dma16) << c.value;
    EXPECT_EQ(cfg.memory, 1048576);
    EXPECT_EQ(cfg.channels, 32);
    EXPECT_EQ(cfg.music_channels, 24);
    EXPECT_EQ(cfg.mix_rate, 44100);
  }
}

// The first ULTRASND field gives the port in hex, the second the DMA and the fourth the IRQ.
// `dma16` still comes from BLASTER's H5. The UltraSound gets 28 voices.
TEST_F(MusicFrontendTest, UltrasoundWinsAndKeepsTheBlaster16BitChannel) {
  setenv("BLASTER", "A220 I5 D1 H5", 1);
  setenv("ULTRASND", "260,5,6,11,7", 1);
  Detect_Card(&Sound_CFG);
  EXPECT_EQ(Sound_CFG.card_type, CARD_GUS);
  EXPECT_EQ(Sound_CFG.port, 0x260);
  EXPECT_EQ(Sound_CFG.dma, 5);
  EXPECT_EQ(Sound_CFG.irq, 11);
  EXPECT_EQ(Sound_CFG.dma16, 5);
  EXPECT_EQ(Sound_CFG.channels, 28);
  EXPECT_EQ(Sound_CFG.music_channels, 24);
  EXPECT_EQ(Sound_CFG.mix_rate, 44100);
}

// Without either variable, the whole record is cleared, even the card type set beforehand.
TEST_F(MusicFrontendTest, NoVariableLeavesTheRecordEmpty) {
  SoundConfig cfg{};
  cfg.card_type = CARD_SB;
  Detect_Card(&cfg);
  EXPECT_EQ(cfg.card_type, CARD_NONE);
  EXPECT_EQ(cfg.port, 0);
  EXPECT_EQ(cfg.channels, 0);
  EXPECT_EQ(cfg.mix_rate, 0);
}

// Card types without a driver still allocate the store and return 1. `Channel_Limit` caps the
// voice total at 32, and `Deinit_Card` frees the store and sets it to null.
TEST_F(MusicFrontendTest, InitCardAllocatesTheStoreAndSplitsTheVoices) {
  for (int type : {CARD_NONE, CARD_ULTRAMAX, CARD_SB32}) {
    Sound_CFG.card_type = type;
    EXPECT_EQ(Init_Card(26), 1);
    ASSERT_NE(Wave_RAM, nullptr);
    EXPECT_EQ(Sound_CFG.channels, 26);
    EXPECT_EQ(Sound_CFG.music_channels, 26);
    Sound_CFG.music_channels = 18;
    EXPECT_EQ(Channel_Limit(40), 1);  // more voices than any card has
    EXPECT_EQ(Sound_CFG.channels, 32);
    Deinit_Card();
    EXPECT_EQ(Wave_RAM, nullptr);
  }
  EXPECT_STREQ(Card_Name[CARD_SB16], "Sound Blaster 16");
  EXPECT_STREQ(Card_Name[CARD_GUS], "Ultrasound");
}

TEST_F(MusicFrontendTest, PlayFxWithoutCardOrSampleDoesNothing) {
  music_test::reset_engine();
  Sound_CFG.music_channels = 18;
  // Sample 7 of 7, 100 bytes at the start of the store: playable once there.
  it_mod.smp_num = 7;
  SampleHeader& seven = sample_header[7];
  auto voices_started = [] {
    int n = 0;
    for (const Voice& v : voice) n += v.done == 0;
    return n;
  };
  // Resets every voice to idle and the effect index to 20, so a started effect shows as one live
  // voice and an index of 21.
  auto fx_at = [&](int card, int sample) {
    for (Voice& v : voice) v = Voice{0, 0, 0, 0, 0, 0, 1, 0};
    Blaster_FX_Channel = 20;
    Sound_CFG.card_type = card;
    Play_FX(sample, 255, 44100, 128);
    return std::make_pair(voices_started(), Blaster_FX_Channel);
  };
  // Samples 0, -5 and 99 lie outside 1..7, and samples 1 and 7 have no length yet, so none of them
  // plays on any card.
  for (int sample : {1, 0, 99, -5, 7}) {
    EXPECT_EQ(fx_at(CARD_NONE, sample), std::make_pair(0, 20)) << "no card, sample " << sample;
    EXPECT_EQ(fx_at(CARD_SB, sample), std::make_pair(0, 20)) << "sample " << sample << " not there";
  }
  seven.length = seven.loop_end = 100;
  EXPECT_EQ(fx_at(CARD_NONE, 7), std::make_pair(0, 20));
  EXPECT_EQ(fx_at(CARD_SB, 7), std::make_pair(1, 21));  // once it is there, it plays
  seven = SampleHeader{};
}

}  // namespace

namespace {

// A port where no DSP answers turns the card into `CARD_NONE`, but the store is still allocated,
// so the module loads and a later effect is silently dropped.
TEST(MusicFrontendInitTest, CardThatDoesNotAnswerCountsAsAbsent) {
  music_test::reset_engine();
  Sound_CFG.card_type = CARD_SB;
  Sound_CFG.port = 0x2A0;  // no DSP there
  Sound_CFG.irq = 5;
  Sound_CFG.dma = 1;
  Sound_CFG.mix_rate = 44100;
  EXPECT_EQ(Init_Card(26), 1);
  EXPECT_EQ(Sound_CFG.card_type, CARD_NONE);
  ASSERT_NE(Wave_RAM, nullptr);  // the module still loads; it just is not heard
  Play_FX(1, 255, 44100, 128);
  Deinit_Card();
  music_test::reset_engine();
}

}  // namespace
