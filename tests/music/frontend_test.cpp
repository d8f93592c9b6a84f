// Sound configuration: reading "BLASTER" and "ULTRASND", the voice split,
// and the front end with no card.
#include <gtest/gtest.h>

#include <cstdlib>

#include "music/frontend.h"
#include "music/loader.h"
#include "support/music_engine_fixtures.h"

namespace {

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

TEST_F(MusicFrontendTest, NoVariableLeavesTheRecordEmpty) {
  SoundConfig cfg{};
  cfg.card_type = CARD_SB;
  Detect_Card(&cfg);
  EXPECT_EQ(cfg.card_type, CARD_NONE);
  EXPECT_EQ(cfg.port, 0);
  EXPECT_EQ(cfg.channels, 0);
  EXPECT_EQ(cfg.mix_rate, 0);
}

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
  Play_FX(1, 255, 44100, 128);
  Play_FX(0, 255, 44100, 128);
  Play_FX(99, 255, 44100, 128);
  Play_FX(-5, 255, 44100, 128);
  Sound_CFG.card_type = CARD_SB;  // a sample that is not there never reaches the driver
  Play_FX(7, 255, 44100, 128);
  SUCCEED();
}

}  // namespace

namespace {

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
