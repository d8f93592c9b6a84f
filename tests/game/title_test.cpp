// The command line and the title screen's slider.
#include <string>
#include <vector>

#include "game/level.h"
#include "game/main.h"
#include "game/title.h"
#include "game_fixture.h"
#include "music/frontend.h"

namespace {

using GameTitleTest = GameWorld;

// One command line and what ReadOptions must leave behind: card_in is the sound card in Sound_CFG
// before the call, the other fields are the expected card, Gore_Flag, pelkopolku, N and retrace.
struct OptionCase {
  std::vector<std::string> args;
  int card_in;
  int card, gore, pelkopolku, n, retrace;
};

// The cases show the options read case-insensitively, "/nosound" winning in either order, "/8b"
// turning only SB16 into SB, and a number after "/d" that is not one giving 0 while a huge one
// gives 1000000.
TEST_F(GameTitleTest, CommandLineOptions) {
  const OptionCase cases[] = {
      {{}, CARD_SB16, CARD_SB16, 1, 0, 10, 1},
      {{"/8b"}, CARD_SB16, CARD_SB, 1, 0, 10, 1},
      {{"/8B"}, CARD_GUS, CARD_GUS, 1, 0, 10, 1},
      {{"/nosound", "/8b"}, CARD_SB16, CARD_NONE, 1, 0, 10, 1},
      {{"/8b", "/NoSound"}, CARD_SB16, CARD_NONE, 1, 0, 10, 1},
      {{"/aaargh"}, CARD_NONE, CARD_NONE, 0, 0, 10, 1},
      {{"/TIMER"}, CARD_NONE, CARD_NONE, 1, 0, 10, 0},
      {{"/Timer", "junk"}, CARD_NONE, CARD_NONE, 1, 0, 10, 0},
      {{"/d", "30"}, CARD_NONE, CARD_NONE, 1, 1, 30, 1},
      {{"/d"}, CARD_NONE, CARD_NONE, 1, 1, 10, 1},  // "/d" last: 10
      {{"/D", "abc"}, CARD_NONE, CARD_NONE, 1, 1, 0, 1},
      {{"/d", "-4"}, CARD_NONE, CARD_NONE, 1, 1, -4, 1},
      {{"/d", "150"}, CARD_NONE, CARD_NONE, 1, 1, 150, 1},
      {{"/d", "99999999999"}, CARD_NONE, CARD_NONE, 1, 1, 1000000, 1},
      // The word after "/d" is also examined as an option.
      {{"/d", "/aaargh"}, CARD_NONE, CARD_NONE, 0, 1, 0, 1},
  };
  for (const OptionCase& c : cases) {
    // argv[0] stands for the program's name; the pointers into c.args stay valid only for this
    // pass of the loop.
    std::vector<char*> argv{const_cast<char*>("morvek")};
    for (const std::string& a : c.args) argv.push_back(const_cast<char*>(a.c_str()));
    Sound_CFG.card_type = c.card_in;
    pelkopolku = 0;
    // 7 matches no expected value, so each expected 1 or 0 must come from ReadOptions itself.
    Gore_Flag = 7;
    const Options o = ReadOptions(static_cast<int>(argv.size()), argv.data());
    const std::string what = c.args.empty() ? "(none)" : c.args[0];
    EXPECT_EQ(Sound_CFG.card_type, c.card) << what;
    EXPECT_EQ(Gore_Flag, c.gore) << what;
    EXPECT_EQ(pelkopolku, c.pelkopolku) << what;
    EXPECT_EQ(o.N, c.n) << what;
    EXPECT_EQ(o.retrace, c.retrace) << what;
  }
  // The globals go back to quiet defaults so later tests start without sound or a custom horde.
  Sound_CFG.card_type = CARD_NONE;
  pelkopolku = 0;
}

// N is kept within 1..99, one step per call: 70 calls with Right held take 10 to 80.
TEST_F(GameTitleTest, SliderLimits) {
  Hold(KEY_LEFT);
  EXPECT_EQ(SliderKeys(1), 1);
  EXPECT_EQ(SliderKeys(2), 1);
  ReleaseKeys();
  Hold(KEY_RIGHT);
  EXPECT_EQ(SliderKeys(99), 99);
  int n = 10;
  for (int pass = 0; pass < 70; ++pass) n = SliderKeys(n);
  EXPECT_EQ(n, 80) << "one step per retrace";
  Hold(KEY_LEFT);
  EXPECT_EQ(SliderKeys(50), 50) << "both keys leave N";
}

// DrawSlider(3) frames 99 cells from x = 30 in colour 3 and fills the first three on the middle
// row with 2; x = 29 and 129 stay untouched.
TEST_F(GameTitleTest, SliderCells) {
  DrawSlider(3);
  for (int i = 0; i < 99; ++i) {
    EXPECT_EQ(virtual_[138 * 320 + 30 + i], 3);
    EXPECT_EQ(virtual_[140 * 320 + 30 + i], i < 3 ? 2 : 3) << i;
    EXPECT_EQ(virtual_[142 * 320 + 30 + i], 3);
  }
  EXPECT_EQ(virtual_[140 * 320 + 29], 0);
  EXPECT_EQ(virtual_[140 * 320 + 129], 0);
}

// Enter returns the given N before any pass of the slider, so the Right key never moves it.
TEST_F(GameTitleTest, EnterHeldStartsAtOnce) {
  Hold(KEY_ENTER);
  Hold(KEY_RIGHT);
  EXPECT_EQ(RunSlider(42), 42);
  EXPECT_EQ(std::count(virtual_.begin(), virtual_.end(), 2), 0) << "no slider pass was drawn";
}

// With N = 10 the counter shows the 60 morveks left; with N = 99 it counts kills up from 0.
TEST_F(GameTitleTest, KillCounterCountsDownOrUp) {
  InitLevel(10);
  EXPECT_EQ(KillCounterValue(), 60);
  morvek_kuolo = 7;
  EXPECT_EQ(KillCounterValue(), 53);
  InitLevel(99);
  EXPECT_EQ(KillCounterValue(), 0);
  morvek_kuolo = 250;
  EXPECT_EQ(KillCounterValue(), 250);
}

}  // namespace
