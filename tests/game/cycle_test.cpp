// Whole runs of the game binary on the headless host: title, slider, a level,
// the end picture, a name typed into the high score table, back to the title,
// Esc and the banner. The scripts tests/golden/cycle_*.script drive the keys
// and name the table the run must leave behind in "morvek.hgh". The runs are
// silent ("/nosound"), so that the module player draws no random numbers.
//
// The scripts are recorded by a tool of their own (tests/record/golden.cpp,
// `build/tests/morvek_golden cycles`), never by a test run.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "cycle_run.h"
#include "game/level.h"
#include "game_fixture.h"
#include "graphics/picture.h"
#include "pc/display.h"

namespace {

namespace fs = std::filesystem;
using cycle::ContentReady;
using cycle::DecodeTable;
using cycle::GameRun;
using cycle::Row;
using cycle::RunGame;

void ExpectCycle(const GameRun& run, const std::string& name, int32_t kills_at_least, int32_t kills_at_most) {
  EXPECT_EQ(run.status, 0) << run.out;
  EXPECT_EQ(run.out.rfind("N1 V1\nLoading music...\n", 0), 0u) << run.out;
  EXPECT_NE(run.out.find("Thanks for playing"), std::string::npos) << run.out;
  EXPECT_FALSE(fs::exists(run.dir / "morvek.tmp"));
  std::vector<Row> rows;
  ASSERT_TRUE(DecodeTable(run.dir / "morvek.hgh", rows));
  // Nine empty entries with 0 kills above the new one would sort below it;
  // the new row leads the table.
  EXPECT_EQ(rows[0].name, name);
  EXPECT_GE(rows[0].kills, kills_at_least);
  EXPECT_LE(rows[0].kills, kills_at_most);
  for (int e = 1; e < 10; ++e) {
    EXPECT_EQ(rows[e].name, "") << e;
    EXPECT_EQ(rows[e].kills, 0) << e;
  }
}

// The name and kill count a script's run must leave in the table, from its
// "# expect NAME KILLS" line.
bool Expected(const std::string& script, std::string& name, int& kills) {
  std::ifstream in(script);
  std::string line;
  while (std::getline(in, line))
    if (line.rfind("# expect ", 0) == 0) {
      std::istringstream fields(line.substr(9));
      return static_cast<bool>(fields >> name >> kills);
    }
  return false;
}

void CheckCycle(const std::string& script_name) {
  if (!ContentReady()) GTEST_SKIP() << "the game's content is not built";
  const std::string script = std::string(MORVEK_SOURCE_DIR) + "/tests/golden/" + script_name;
  std::string name;
  int kills = 0;
  ASSERT_TRUE(Expected(script, name, kills)) << script;
  const GameRun run = RunGame(script, "/nosound", script_name);
  ExpectCycle(run, name, kills, kills);
  if (!::testing::Test::HasFailure()) fs::remove_all(run.dir);  // kept for a look when it fails
}

// Esc in a level ends it at once: no end picture, no high score table, the
// title again (still on the screen at retrace 650, where a frame is kept);
// Esc there ends the program with the banner.
TEST(GameCycleTest, EscLeavesTheLevelWithoutHighScores) {
  if (!ContentReady()) GTEST_SKIP() << "the game's content is not built";
  const fs::path script = fs::temp_directory_path() / ("morvek_esc_" + std::to_string(getpid()) + ".script");
  std::ofstream(script) << "at 200\npress enter\nat 400\npress esc 3\nat 700\npress esc 10\n";
  const fs::path shots = fs::temp_directory_path() / ("morvek_cycle_" + std::to_string(getpid()) + "_esc");
  const GameRun run = RunGame(script.string(), "/nosound --png '" + shots.string() + "' --png-every 650", "esc");
  fs::remove(script);
  EXPECT_EQ(run.status, 0) << run.out;
  EXPECT_NE(run.out.find("Thanks for playing"), std::string::npos) << run.out;
  EXPECT_FALSE(fs::exists(run.dir / "morvek.hgh"));
  EXPECT_TRUE(fs::exists(run.dir / "frame_000650.png")) << "the title came back after the level";
  if (!::testing::Test::HasFailure()) fs::remove_all(run.dir);
}

TEST(GameCycleTest, DefeatThenHighScore) { CheckCycle("cycle_defeat.script"); }
TEST(GameCycleTest, VictoryAtOne) { CheckCycle("cycle_victory.script"); }

}  // namespace
