// Records tests/golden/ again after an intended change of the game's
// behaviour, as a command of its own (never from a test run):
//   build/tests/morvek_golden cycles|replays|all
// then review the diff of tests/golden/.
//
// cycles: the scripts of the cycle tests are recorded by playing each level
// in-process with the same content and the seed the headless clock gives,
// choosing the keys frame by frame (tests/game/autopilot.h), and are kept only
// when the game binary, run with them, ends with exactly the simulated table.
// The defeat level walks only over clean ground and then fights in place, so
// its script outlives new artwork; the victory level hunts across the field
// (walking over corpses sounds differently), so new corpse pictures may need a
// new recording.
//
// replays: the state hashes of the in-process level replays.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "game/autopilot.h"
#include "game/cycle_run.h"
#include "game/game_fixture.h"
#include "game/level.h"
#include "game/replay_play.h"
#include "graphics/picture.h"
#include "pc/display.h"

namespace {

namespace fs = std::filesystem;
using cycle::ContentReady;

// Writes `text` as the whole of `path`; false, with the reason on stderr,
// when the file cannot be written completely.
bool WriteFile(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  out.close();
  if (out) return true;
  std::fprintf(stderr, "morvek_golden: cannot write %s: %s\n", path.c_str(), std::strerror(errno));
  return false;
}
using cycle::DecodeTable;
using cycle::GameRun;
using cycle::Row;
using cycle::RunGame;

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
// script whose run ends with the simulated table. False when none does.
bool Record(const std::string& script_name, int N, bool hunt, bool win, const std::string& name) {
  for (int first = kTitleEnter + 128; first <= kTitleEnter + 136; ++first) {
    const unsigned seed = static_cast<unsigned>(pc::retrace_start(first - 1) / 1000000);
    LevelSimulator sim;
    const LevelPlan plan = sim.Play(N, seed, hunt);
    if (plan.won != win) continue;
    for (const int lead : {0, 1}) {
      const std::string text = Script(plan, N, first, lead, name);
      const fs::path trial = fs::temp_directory_path() / ("morvek_trial_" + std::to_string(getpid()) + "_" + script_name);
      if (!WriteFile(trial.string(), text)) return false;
      const GameRun run = RunGame(trial.string(), "/nosound", script_name);
      std::vector<Row> rows;
      const bool same = run.status == 0 && DecodeTable(run.dir / "morvek.hgh", rows) && rows[0].name == name &&
                        rows[0].kills == plan.kills;
      fs::remove_all(run.dir);
      fs::remove(trial);
      if (same) {
        if (!WriteFile(std::string(MORVEK_SOURCE_DIR) + "/tests/golden/" + script_name, text)) return false;
        std::printf("recorded %s: level from retrace %d, lead %d, %zu frames, %d kills\n", script_name.c_str(),
                    first, lead, plan.keys.size(), plan.kills);
        return true;
      }
    }
  }
  std::fprintf(stderr, "%s: no level start reproduces the simulated level with the wanted outcome\n",
               script_name.c_str());
  return false;
}

bool RecordCycles() {
  if (!ContentReady()) {
    std::fprintf(stderr, "the game and its content are not built (build the targets morvek and art)\n");
    return false;
  }
  const bool defeat = Record("cycle_defeat.script", 12, false, false, "ANNA");
  const bool victory = Record("cycle_victory.script", 1, true, true, "VICTOR");
  return defeat && victory;
}

bool RecordReplays() {
  for (const replay::Replay& r : {replay::Level10(), replay::OverkillGore()}) {
    replay::ReplayPlayer player;
    player.SetUp();
    const std::string got = player.Play(r);
    player.TearDown();
    const std::string path = replay::GoldenPath(r.name);
    if (!WriteFile(path, got)) return false;
    std::printf("recorded %s\n", path.c_str());
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string what = argc == 2 ? argv[1] : "";
  if (what != "cycles" && what != "replays" && what != "all") {
    std::fprintf(stderr,
                 "usage: morvek_golden cycles|replays|all\n"
                 "  records tests/golden/ again after an intended change of the game's behaviour:\n"
                 "  cycles   the scripts of whole runs of the game binary (cycle_*.script)\n"
                 "  replays  the state hashes of the in-process level replays (game_*.txt)\n");
    return 2;
  }
  bool ok = true;
  if (what != "cycles") ok = RecordReplays() && ok;
  if (what != "replays") ok = RecordCycles() && ok;
  return ok ? 0 : 1;
}
