// The game binary in a real window on a virtual X server of its own (Xvfb),
// for what only a whole process shows: the display going away under it, a
// pause from the keyboard.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/text_files.h"

namespace {

namespace fs = std::filesystem;
using test_files::read_text;
using Clock = std::chrono::steady_clock;

uint32_t le32(const std::string& bytes, size_t at) {
  uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<uint8_t>(bytes[at + i]);
  return v;
}

// The program's file, found on PATH as a shell would; empty if none.
std::string find_program(const std::string& name) {
  if (name.find('/') != std::string::npos) return name;
  const char* path = std::getenv("PATH");
  std::stringstream dirs(path ? path : "");
  for (std::string dir; std::getline(dirs, dir, ':');) {
    const std::string file = (dir.empty() ? "." : dir) + "/" + name;
    if (access(file.c_str(), X_OK) == 0) return file;
  }
  return "";
}

// Starts `argv` with stdout and stderr into `log` and `environment` added,
// keeping `keep_fd` open; returns its process id. Everything is made ready
// before the fork: the child only moves descriptors and starts the program.
pid_t spawn(const std::vector<std::string>& argv, const fs::path& log,
            const std::vector<std::string>& environment = {}, int keep_fd = -1) {
  const std::string program = find_program(argv[0]);
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  std::vector<char*> env;
  for (char** e = environ; *e; ++e) {
    const std::string entry = *e;
    bool replaced = false;
    for (const std::string& mine : environment)
      replaced = replaced || entry.compare(0, mine.find('=') + 1, mine, 0, mine.find('=') + 1) == 0;
    if (!replaced) env.push_back(*e);
  }
  for (const std::string& e : environment) env.push_back(const_cast<char*>(e.c_str()));
  env.push_back(nullptr);
  const int out = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  const pid_t pid = fork();
  if (pid == 0) {
    if (out >= 0) {
      dup2(out, 1);
      dup2(out, 2);
    }
    for (int fd = 3; fd < 256; ++fd)
      if (fd != keep_fd) close(fd);
    execve(program.c_str(), args.data(), env.data());
    _exit(127);
  }
  if (out >= 0) close(out);
  return pid;
}

// Waits for the process to end, at most `limit`; its wait status, or -1 if it
// is still running.
int wait_for(pid_t pid, std::chrono::milliseconds limit) {
  const auto deadline = Clock::now() + limit;
  for (;;) {
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) == pid) return status;
    if (Clock::now() > deadline) return -1;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

// An X server of its own on a free display number, which it names itself.
struct VirtualDisplay {
  pid_t pid = -1;
  std::string name;
  bool start() {
    int fds[2];
    if (pipe(fds) != 0) return false;
    pid = spawn({"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", "1024x768x24", "-nolisten", "tcp"},
                "/dev/null", {}, fds[1]);
    close(fds[1]);
    std::string number;
    char c;
    while (read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    close(fds[0]);
    if (number.empty()) return false;
    name = ":" + number;
    return true;
  }
  void kill_now() {
    if (pid > 0) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
    pid = -1;
  }
  ~VirtualDisplay() { kill_now(); }
};

// One run: the game up in a window, then its X server killed.
void lose_the_display_under_the_game(const fs::path& binary, const fs::path& data, const fs::path& dir) {
  VirtualDisplay display;
  ASSERT_TRUE(display.start()) << "Xvfb did not start";
  fs::remove_all(dir);
  fs::create_directories(dir);
  const fs::path wav = dir / "out.wav", record = dir / "session.txt", log = dir / "log.txt";
  const pid_t game = spawn({binary.string(), "--no-config", "--data", data.string(), "--scale", "1", "--wav",
                            wav.string(), "--record", record.string()},
                           log, {"DISPLAY=" + display.name, "SDL_AUDIODRIVER=dummy"});
  // The game is up and running once its sound has some length.
  const auto deadline = Clock::now() + std::chrono::seconds(30);
  std::error_code ec;
  while (Clock::now() < deadline && (fs::file_size(wav, ec) < 100000 || ec))
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  ASSERT_GE(fs::file_size(wav, ec), 100000u) << read_text(log);

  display.kill_now();
  int status = wait_for(game, std::chrono::seconds(2));
  if (status == -1) {
    kill(game, SIGKILL);
    waitpid(game, nullptr, 0);
    FAIL() << "the game still runs two seconds after its display went away\n" << read_text(log);
  }
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << "wait status " << status;
  const std::string said = read_text(log);
  EXPECT_NE(said.find("morvek: lost the display " + display.name), std::string::npos) << said;
  // The WAV file's header counts every sample written.
  const std::string sound = read_text(wav);
  ASSERT_GT(sound.size(), 44u);
  EXPECT_EQ(le32(sound, 4), sound.size() - 8);
  EXPECT_EQ(le32(sound, 40), sound.size() - 44);
  EXPECT_FALSE(read_text(record).empty());
}

// The X server dies under a running game (a crash, a logout, a dropped
// remote link): the game ends by itself within a moment, says why, and its
// capture files are finished.
TEST(PlatformWindowTest, ALostDisplayEndsTheProgramWithItsFilesFinished) {
  const fs::path data = MORVEK_DATA_DIR;
  const fs::path binary = data.parent_path() / "morvek";
  if (!fs::exists(binary) || !fs::exists(data / "title.pcx")) GTEST_SKIP() << "no game binary or content";
  if (find_program("Xvfb").empty()) GTEST_SKIP() << "no Xvfb";
  const fs::path dir = fs::temp_directory_path() / ("morvek_window_" + std::to_string(getpid()));
  // Where the loss is found out (reading events, drawing, sleeping) varies
  // from run to run; a few runs meet more of those places.
  for (int run = 0; run < 3; ++run) {
    SCOPED_TRACE("run " + std::to_string(run));
    lose_the_display_under_the_game(binary, data, dir);
    if (HasFatalFailure()) break;
  }
  fs::remove_all(dir);
}

// Runs xdotool on `display` with `args`; what it printed.
std::string xdotool(const VirtualDisplay& display, const fs::path& dir, const std::vector<std::string>& args) {
  std::vector<std::string> argv = {"xdotool"};
  argv.insert(argv.end(), args.begin(), args.end());
  const fs::path out = dir / "xdotool.txt";
  const pid_t pid = spawn(argv, out, {"DISPLAY=" + display.name});
  if (wait_for(pid, std::chrono::seconds(10)) == -1) {
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
  }
  std::string said = read_text(out);
  while (!said.empty() && said.back() == '\n') said.pop_back();
  return said;
}

// A recorded session played back in the window, its sound and its session
// written again; with `pause`, the Pause key is pressed in the level and
// again two seconds later.
void replay_in_window(const fs::path& binary, const fs::path& data, const fs::path& session, const fs::path& dir,
                      const std::string& name, bool pause) {
  VirtualDisplay display;
  ASSERT_TRUE(display.start()) << "Xvfb did not start";
  const fs::path wav = dir / (name + ".wav"), record = dir / (name + ".txt"), log = dir / (name + ".log");
  const pid_t game = spawn({binary.string(), "--no-config", "--data", data.string(), "--scale", "1", "--replay",
                            session.string(), "--wav", wav.string(), "--record", record.string()},
                           log, {"DISPLAY=" + display.name, "SDL_AUDIODRIVER=dummy"});
  if (pause) {
    // Six seconds of the machine's sound: the man is in the level.
    const auto deadline = Clock::now() + std::chrono::seconds(30);
    std::error_code ec;
    while (Clock::now() < deadline && (fs::file_size(wav, ec) < 6 * 176400 || ec))
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const std::string window = xdotool(display, dir, {"search", "--sync", "--name", "^Morvek"});
    ASSERT_FALSE(window.empty()) << read_text(log);
    xdotool(display, dir, {"windowfocus", "--sync", window, "key", "--window", window, "Pause"});
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const uintmax_t paused_at = fs::file_size(wav, ec);
    EXPECT_EQ(xdotool(display, dir, {"getwindowname", window}), "Morvek: paused");
    std::this_thread::sleep_for(std::chrono::milliseconds(1700));
    EXPECT_EQ(fs::file_size(wav, ec), paused_at) << "the machine's sound went on while paused";
    xdotool(display, dir, {"key", "--window", window, "Pause"});
  }
  const int status = wait_for(game, std::chrono::seconds(60));
  if (status == -1) {
    kill(game, SIGKILL);
    waitpid(game, nullptr, 0);
  }
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "wait status " << status << "\n" << read_text(log);
}

// Pausing for two seconds in a level changes nothing the game does: the
// sound and the session recorded are byte for byte those of the same
// session played without a pause.
TEST(PlatformWindowTest, APauseInALevelChangesNothingTheGameDoes) {
  const fs::path data = MORVEK_DATA_DIR;
  const fs::path binary = data.parent_path() / "morvek";
  if (!fs::exists(binary) || !fs::exists(data / "title.pcx")) GTEST_SKIP() << "no game binary or content";
  if (find_program("Xvfb").empty() || find_program("xdotool").empty()) GTEST_SKIP() << "no Xvfb or xdotool";
  const fs::path dir = fs::temp_directory_path() / ("morvek_pause_" + std::to_string(getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  // The session: the victory's script, recorded headless.
  const fs::path session = dir / "session.txt";
  const pid_t made = spawn({binary.string(), "--no-config", "--headless", "--data", data.string(), "--script",
                            std::string(MORVEK_SOURCE_DIR) + "/tests/golden/cycle_victory.script", "--seed", "11",
                            "--frames", "900", "--record", session.string()},
                           dir / "made.log");
  ASSERT_EQ(wait_for(made, std::chrono::seconds(60)), 0) << read_text(dir / "made.log");

  replay_in_window(binary, data, session, dir, "plain", false);
  replay_in_window(binary, data, session, dir, "paused", true);
  const std::string plain = read_text(dir / "plain.wav"), paused = read_text(dir / "paused.wav");
  EXPECT_GT(plain.size(), 10 * 176400u);
  EXPECT_TRUE(plain == paused) << "the sound differs: " << plain.size() << " and " << paused.size() << " bytes";
  EXPECT_EQ(read_text(dir / "plain.txt"), read_text(dir / "paused.txt"));
  if (!HasFailure()) fs::remove_all(dir);
}

}  // namespace
