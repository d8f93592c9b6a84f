// The choice of card driver: every card type, including those the game never
// selects, reaches the right driver's table or none.
#include <gtest/gtest.h>

#include "music/driver.h"

namespace {

TEST(MusicDriverTest, CardTypeChoosesTheDriver) {
  const SoundConfig saved = Sound_CFG;
  struct Case {
    int card_type;
    const CardDriver* driver;
  };
  const Case cases[] = {
      {CARD_NONE, nullptr},     {CARD_SB, &Blaster_Driver}, {CARD_SB16, &Blaster_Driver},
      {CARD_ULTRAMAX, nullptr}, {CARD_GUS, &Gravis_Driver}, {CARD_SB32, nullptr},
      {CARD_INTERWAVE, nullptr}, {-1, nullptr},             {7, nullptr},
  };
  for (const Case& c : cases) {
    Sound_CFG.card_type = c.card_type;
    EXPECT_EQ(Card_Driver(), c.driver) << c.card_type;
  }
  Sound_CFG = saved;
}

}  // namespace
