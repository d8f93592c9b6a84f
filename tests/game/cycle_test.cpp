// Whole runs of the game binary on the headless host: title, slider, a level,
// the end picture, a name typed into the high score table, back to the title,
// Esc and the banner. The scripts tests/golden/cycle_*.script drive the keys
// and name the table the run must leave behind in "morvek.hgh". The runs are
// silent ("/nosound"), so that the module player draws no random numbers.
//
// The scripts are recorded by playing each level in-process with the same
// content and the seed the headless clock gives, choosing the keys frame by
// frame (tests/game/autopilot.h), and are kept only when the game binary,
// run with them, ends with exactly the simulated table:
//   MORVEK_UPDATE_GOLDEN=1 build/tests/morvek_tests --gtest_filter='GameCycleTest.Record*'
// The defeat level walks only over clean ground and then fights in place, so
// its script outlives new artwork; the victory level hunts across the field
// (walking over corpses sounds differently), so new corpse pictures may need a
// new recording.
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

#include "autopilot.h"
#include "game/level.h"
#include "game_fixture.h"
#include "graphics/picture.h"
#include "pc/display.h"

namespace {

namespace fs = std::filesystem;

struct Row {
  std::string name;
  int32_t kills;
};

// Decodes "morvek.hgh": 128 pad bytes, 200 masked table bytes, 32-bit sum.
bool DecodeTable(const fs::path& file, std::vector<Row>& rows) {
  std::ifstream in(file, std::ios::binary);
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (bytes.size() != 332) return false;
  uint32_t sum = 0;
  uint8_t plain[200];
  for (int i = 0; i < 128; ++i) sum += bytes[i];
  for (int i = 0; i < 200; ++i) {
    plain[i] = bytes[128 + i] ^ bytes[i % 128];
    sum += plain[i];
  }
  const uint32_t stored = bytes[328] | bytes[329] << 8 | bytes[330] << 16 | uint32_t(bytes[331]) << 24;
  if (sum != stored) return false;
  rows.clear();
  for (int e = 0; e < 10; ++e) {
    const uint8_t* entry = plain + e * 20;
    std::string name(reinterpret_cast<const char*>(entry), strnlen(reinterpret_cast<const char*>(entry), 16));
    const int32_t kills = static_cast<int32_t>(entry[16] | entry[17] << 8 | entry[18] << 16 | uint32_t(entry[19]) << 24);
    rows.push_back({name, kills});
  }
  return true;
}

struct GameRun {
  int status;
  std::string out;
  fs::path dir;
};

// Runs the game in a fresh copy of the content directory.
GameRun RunGame(const std::string& script, const std::string& options, const std::string& tag) {
  const fs::path data = MORVEK_DATA_DIR;
  const fs::path binary = data.parent_path() / "morvek";
  // One directory per process, so that runs of the suite side by side
  // (other worktrees, ctest -j) never share files.
  GameRun run{-1, "", fs::temp_directory_path() / ("morvek_cycle_" + std::to_string(getpid()) + "_" + tag)};
  fs::remove_all(run.dir);
  fs::create_directories(run.dir);
  for (const auto& entry : fs::directory_iterator(data))
    if (entry.is_regular_file() && entry.path().filename() != "morvek.hgh")
      fs::copy_file(entry.path(), run.dir / entry.path().filename());
  const std::string command = "cd '" + run.dir.string() + "' && '" + binary.string() +
                              "' --headless --frames 40000 --script '" + script +
                              "' " + options + " > out.txt 2>&1";
  run.status = std::system(command.c_str());
  std::ifstream in(run.dir / "out.txt");
  std::stringstream text;
  text << in.rdbuf();
  run.out = text.str();
  return run;
}

bool ContentReady() {
  const fs::path data = MORVEK_DATA_DIR;
  return fs::exists(data.parent_path() / "morvek") && fs::exists(data / "title.pcx") &&
         fs::exists(data / "bgr.pcx") && fs::exists(data / "man0.frm");
}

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

// ------------------------------------------------------------ recording

struct LevelPlan {
  std::vector<KeyState> keys;  // held keys of level frames 1, 2, ...
  int kills = 0;
  bool won = false;
};

// Plays a level in-process as the binary will: its content, a program-start
// state, the seed of the level start's clock, one key change per frame.
class LevelSimulator : public GameWorld {
 public:
  void TestBody() override {}
  LevelPlan Play(int N, unsigned seed, bool hunt) {
    SetUp();
    const fs::path here = fs::current_path();
    fs::current_path(MORVEK_DATA_DIR);
    SpriteStack = 0;
    for (const char* file : {"man0.frm", "axe0.frm", "axe1.frm", "axe2.frm", "mdeath.frm", "morvek0.frm",
                             "morvek1.frm", "morvek2.frm", "death.frm", "chunks.frm"})
      LoadFrames(file);
    LoadBG("bgr.pcx");
    fs::current_path(here);
    std::fill_n(blood_x, kDrops, 0.0f);  // as at program start

    InitLevel(N);
    crt_srand(seed);
    player.dir = 0;
    LevelPlan plan;
    KeyState held{};
    for (int f = 1; f <= 20000; ++f) {
      ChangeOneKey(held, hunt ? Hunter() : Brawler(f));
      for (int k = 0; k < 128; ++k) kbdtable[k] = held[k];
      plan.keys.push_back(held);
      LevelFrame();
      if (player.health > 100) break;
      if (morvek_total > 0 && morvek_kuolo >= morvek_total) {
        plan.won = true;
        break;
      }
    }
    plan.kills = morvek_kuolo;
    TearDown();
    return plan;
  }
};

const char* KeyName(int key) {
  switch (key) {
    case KEY_LEFT: return "kp4";
    case KEY_RIGHT: return "kp6";
    case KEY_UP: return "kp8";
    case KEY_DOWN: return "kp2";
    case KEY_ENTER: return "enter";
    case KEY_CTRL: return "ctrl";
  }
  return "?";
}

// Retrace at which the slider sees Enter held.
constexpr int kTitleEnter = 200;

// The whole script: the slider to N, the level's keys from retrace `first`
// (the retrace at which level frame 1 reads the keys), each change sent
// `lead` retraces before the frame that reads it, then the end sequence.
std::string Script(const LevelPlan& plan, int N, int first, int lead, const std::string& name) {
  std::ostringstream s;
  s << "# expect " << name << " " << plan.kills << "\n";
  s << "# title: the slider down to 1";
  if (N > 1) s << ", then up to " << N;
  s << "\nat 100\ndown kp4\nat 130\nup kp4\n";
  for (int n = 1; n < N; ++n) s << "at " << 140 + 2 * n << "\ndown kp6\nat " << 141 + 2 * n << "\nup kp6\n";
  s << "at " << kTitleEnter << "\ndown enter\nat " << kTitleEnter + 3 << "\nup enter\n";
  s << "# the level: " << plan.keys.size() << " frames, " << plan.kills << " kills, "
    << (plan.won ? "victory" : "defeat") << "\n";
  KeyState held{};
  for (size_t f = 0; f < plan.keys.size(); ++f)
    for (const int key : kScriptKeys)
      if (plan.keys[f][key] != held[key]) {
        s << "at " << first + static_cast<int>(f) - lead << "\n" << (plan.keys[f][key] ? "down " : "up ")
          << KeyName(key) << "\n";
        held[key] = plan.keys[f][key];
      }
  int end = first + static_cast<int>(plan.keys.size());
  for (const int key : kScriptKeys)
    if (held[key]) s << "at " << end << "\nup " << KeyName(key) << "\n";
  s << "# the end picture, the name, the table, back to the title, Esc\n";
  if (!plan.won) s << "at " << end + 60 << "\npress space\n";
  s << "at " << end + 250 << "\npress space\n";
  s << "at " << end + 420 << "\ntype " << name << "\npress enter\n";
  s << "at " << end + 700 << "\npress space\n";
  s << "at " << end + 1000 << "\npress esc 10\n";
  return s.str();
}

// Finds the level start the binary has (its first frame's retrace and the
// seed its clock gives there) by trying the few candidates, and keeps the
// script whose run ends with the simulated table.
void Record(const std::string& script_name, int N, bool hunt, bool win, const std::string& name) {
  if (!std::getenv("MORVEK_UPDATE_GOLDEN")) GTEST_SKIP() << "recording only with MORVEK_UPDATE_GOLDEN=1";
  ASSERT_TRUE(ContentReady());
  for (int first = kTitleEnter + 128; first <= kTitleEnter + 136; ++first) {
    const unsigned seed = static_cast<unsigned>(pc::retrace_start(first - 1) / 1000000);
    LevelSimulator sim;
    const LevelPlan plan = sim.Play(N, seed, hunt);
    if (plan.won != win) continue;
    for (const int lead : {0, 1}) {
      const std::string text = Script(plan, N, first, lead, name);
      const fs::path trial = fs::temp_directory_path() / ("morvek_trial_" + std::to_string(getpid()) + "_" + script_name);
      std::ofstream(trial) << text;
      const GameRun run = RunGame(trial.string(), "/nosound", script_name);
      std::vector<Row> rows;
      const bool same = run.status == 0 && DecodeTable(run.dir / "morvek.hgh", rows) && rows[0].name == name &&
                        rows[0].kills == plan.kills;
      fs::remove_all(run.dir);
      fs::remove(trial);
      if (same) {
        std::ofstream(std::string(MORVEK_SOURCE_DIR) + "/tests/golden/" + script_name) << text;
        std::printf("recorded %s: level from retrace %d, lead %d, %zu frames, %d kills\n", script_name.c_str(),
                    first, lead, plan.keys.size(), plan.kills);
        return;
      }
    }
  }
  FAIL() << "no level start reproduces the simulated level with the wanted outcome";
}

TEST(GameCycleTest, RecordDefeat) { Record("cycle_defeat.script", 12, false, false, "ANNA"); }
TEST(GameCycleTest, RecordVictory) { Record("cycle_victory.script", 1, true, true, "VICTOR"); }

}  // namespace
