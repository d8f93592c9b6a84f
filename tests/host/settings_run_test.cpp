// The settings file read by the program itself: a headless run reads only
// the file --config names; the volume scales the sound written to --wav,
// the default options reach the game, bad lines are reported and the game
// runs on.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/text_files.h"

namespace {

namespace fs = std::filesystem;
using test_files::read_text;
using test_files::write_text;

struct Outcome {
  int status = -1;
  std::string said;  // standard error
};

// Runs the game binary with `args` in `dir`, HOME and XDG_CONFIG_HOME
// pointing into it.
Outcome run(const fs::path& dir, std::vector<std::string> args) {
  const fs::path data = MORVEK_DATA_DIR;
  args.insert(args.begin(), {(data.parent_path() / "morvek").string(), "--data", data.string()});
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  const std::string err = (dir / "stderr.txt").string();
  const std::string home = (dir / "home").string(), config = (dir / "xdg").string();
  const pid_t pid = fork();
  if (pid == 0) {
    if (chdir(dir.c_str()) != 0) _exit(120);
    const int out = open("/dev/null", O_WRONLY), e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(out, 1);
    dup2(e, 2);
    setenv("HOME", home.c_str(), 1);
    setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    execv(argv[0], argv.data());
    _exit(127);
  }
  Outcome o;
  int status = 0;
  waitpid(pid, &status, 0);
  o.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  o.said = read_text(err);
  return o;
}

// Root mean square of a 16-bit WAV file's samples.
double rms(const fs::path& wav) {
  const std::string bytes = read_text(wav);
  double sum = 0;
  size_t n = 0;
  for (size_t at = 44; at + 1 < bytes.size(); at += 2, ++n) {
    const auto v = static_cast<int16_t>(static_cast<uint8_t>(bytes[at]) | static_cast<uint8_t>(bytes[at + 1]) << 8);
    sum += static_cast<double>(v) * v;
  }
  return n ? std::sqrt(sum / static_cast<double>(n)) : 0;
}

struct PlayersSettingsRunTest : ::testing::Test {
  fs::path dir;
  void SetUp() override {
    if (!fs::exists(fs::path(MORVEK_DATA_DIR) / "title.pcx")) GTEST_SKIP() << "no game content";
    dir = fs::temp_directory_path() / ("morvek_settings_run_" + std::to_string(getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
  }
  void TearDown() override { fs::remove_all(dir); }
  // A run of the golden victory's script, sound in `wav`, the session in
  // `record`.
  Outcome play(const std::vector<std::string>& extra, const std::string& wav, const std::string& record) {
    std::vector<std::string> args = {"--headless", "--script", std::string(MORVEK_SOURCE_DIR) +
                                     "/tests/golden/cycle_victory.script", "--seed", "11", "--frames", "500",
                                     "--wav", (dir / wav).string(), "--record", (dir / record).string()};
    args.insert(args.end(), extra.begin(), extra.end());
    return run(dir, args);
  }
};

TEST_F(PlayersSettingsRunTest, VolumeAndOptionsOfTheFileTakeEffect) {
  write_text(dir / "half.ini", "[sound]\nvolume = 50\n[game]\noptions = /aaargh\n");
  const Outcome full = play({}, "full.wav", "full.txt");
  ASSERT_EQ(full.status, 0) << full.said;
  const Outcome half = play({"--config", (dir / "half.ini").string()}, "half.wav", "half.txt");
  ASSERT_EQ(half.status, 0) << half.said;
  EXPECT_EQ(half.said, "");
  const double loud = rms(dir / "full.wav"), soft = rms(dir / "half.wav");
  ASSERT_GT(loud, 100) << "the run had no sound to measure";
  EXPECT_NEAR(soft / loud, 0.5, 0.01);
  EXPECT_NE(read_text(dir / "half.txt").find("options /aaargh"), std::string::npos) << read_text(dir / "half.txt");
  EXPECT_EQ(read_text(dir / "full.txt").find("/aaargh"), std::string::npos);
  // Options on the command line win over the file's.
  const Outcome own = play({"--config", (dir / "half.ini").string(), "/8b"}, "own.wav", "own.txt");
  ASSERT_EQ(own.status, 0) << own.said;
  EXPECT_EQ(read_text(dir / "own.txt").find("/aaargh"), std::string::npos) << read_text(dir / "own.txt");
}

// A headless run never reads, nor makes, the player's own file.
TEST_F(PlayersSettingsRunTest, AHeadlessRunLeavesThePlayersFileAlone) {
  fs::create_directories(dir / "xdg" / "morvek");
  write_text(dir / "xdg" / "morvek" / "morvek.ini", "[sound]\nvolume = 0\n");
  const Outcome o = play({}, "sound.wav", "session.txt");
  ASSERT_EQ(o.status, 0) << o.said;
  EXPECT_GT(rms(dir / "sound.wav"), 100);
  fs::remove_all(dir / "xdg");
  ASSERT_EQ(play({}, "sound.wav", "session.txt").status, 0);
  EXPECT_FALSE(fs::exists(dir / "xdg")) << "a headless run wrote the player's settings";
  EXPECT_FALSE(fs::exists(dir / "home" / ".config"));
}

// A file full of mistakes: each is named with its line, the good lines
// count, and the game plays to the end.
TEST_F(PlayersSettingsRunTest, BadLinesAreReportedAndTheGameRuns) {
  write_text(dir / "bad.ini", "[sound]\nvolume = loud\n[keys]\nwalk = Nokey\n[nowhere]\nx=1\n[sound]\n\xff\xfe\n"
                              "volume = 50\n");
  const Outcome o = play({"--config", (dir / "bad.ini").string()}, "sound.wav", "session.txt");
  EXPECT_EQ(o.status, 0) << o.said;
  const std::string file = (dir / "bad.ini").string();
  for (const char* line : {"line 2: volume must be", "line 4: no key is called 'Nokey'",
                                 "line 5: no section [nowhere]", "line 8: not a setting"})
    EXPECT_NE(o.said.find("morvek: " + file + ": " + std::string(line)), std::string::npos) << o.said;
  EXPECT_GT(read_text(dir / "session.txt").size(), 100u);
}

// A --config file that cannot be read, or one beside --no-config, stops
// the run before it starts, naming it.
TEST_F(PlayersSettingsRunTest, AnUnreadableConfigIsRefused) {
  struct Case {
    std::vector<std::string> args;
    const char* says;
  };
  const std::string missing = (dir / "missing.ini").string();
  const Case cases[] = {
      {{"--headless", "--config", missing}, "--config "},
      {{"--headless", "--config", dir.string()}, "not a file"},
      {{"--headless", "--config", "x.ini", "--no-config"}, "--config and --no-config: choose one"},
      {{"--headless", "--config="}, "--config needs a file name"},
  };
  for (const Case& c : cases) {
    const Outcome o = run(dir, c.args);
    EXPECT_EQ(o.status, 2) << o.said;
    EXPECT_NE(o.said.find(c.says), std::string::npos) << o.said;
  }
}

}  // namespace
