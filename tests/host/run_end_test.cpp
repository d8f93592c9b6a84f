// The program itself, run the way a person or a script runs it, on what a
// hostile or careless user hands it: files it cannot write, files it reads
// given as outputs, inputs without end, a recording cut short, a run nobody
// ends, and signals in the middle of a capture. Each must end by itself, say
// what went wrong naming the file, and leave whole files behind.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "support/text_files.h"

namespace {

namespace fs = std::filesystem;
using test_files::read_text;

struct Outcome {
  int exit_code = -1;  // -1: ended by a signal
  int signal = 0;
  std::string err;     // what it wrote on standard error
};

uint32_t le32(const std::string& f, size_t o) {
  auto b = [&](size_t i) { return static_cast<uint32_t>(static_cast<uint8_t>(f[o + i])); };
  return b(0) | b(1) << 8 | b(2) << 16 | b(3) << 24;
}

// A WAV file whose header counts exactly the sound it holds.
void expect_whole_wav(const fs::path& path) {
  const std::string f = read_text(path);
  ASSERT_GE(f.size(), 44u) << path;
  EXPECT_EQ(f.compare(0, 4, "RIFF"), 0) << path;
  EXPECT_EQ(le32(f, 40), f.size() - 44) << path;
  EXPECT_EQ(le32(f, 4), f.size() - 8) << path;
}

struct PlatformRunEndTest : ::testing::Test {
  static inline fs::path dir;   // the runs' working directory
  static inline fs::path data;  // a copy of the game's content

  static void SetUpTestSuite() {
    dir = fs::temp_directory_path() / ("morvek_run_end_" + std::to_string(getpid()));
    data = dir / "data";
    fs::remove_all(dir);
    fs::create_directories(data);
    for (const auto& entry : fs::directory_iterator(MORVEK_DATA_DIR))
      if (entry.is_regular_file() && entry.path().filename() != "morvek.hgh")
        fs::copy_file(entry.path(), data / entry.path().filename());
    // One key on the title, then nothing: the title only polls the keys.
    std::ofstream(dir / "title.txt") << "wait 10\npress right\n";
    std::ofstream(dir / "cut.rec") << "# A recorded session of morvek.\noptions\nat 11\ndown right\nat 13\nup right\n"
                                      "at 40\ndow";
    fs::create_directories(dir / "a_directory");
  }
  static void TearDownTestSuite() { fs::remove_all(dir); }

  static bool ready() { return fs::exists(fs::path(MORVEK_DATA_DIR).parent_path() / "morvek"); }

  // Runs the program in `dir` with `args`; the window host when `window`
  // (SDL's dummy video driver, no display needed), else headless. With
  // `signal`, sends it once `grows` holds `bytes`. Files it writes can grow
  // to `file_size_limit` bytes (ulimit -f).
  static Outcome run(std::vector<std::string> args, bool window = false, int signal = 0, fs::path grows = {},
                     uintmax_t bytes = 0, rlim_t file_size_limit = RLIM_INFINITY) {
    const std::string binary = (fs::path(MORVEK_DATA_DIR).parent_path() / "morvek").string();
    args.insert(args.begin(), {binary, "--data", data.string()});
    args.insert(args.begin() + 1, window ? "--no-config" : "--headless");
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    const std::string err_path = (dir / "stderr.txt").string();
    const pid_t pid = fork();
    if (pid == 0) {
      if (chdir(dir.c_str()) != 0) _exit(120);
      const int out = open("/dev/null", O_WRONLY);
      const int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      dup2(out, 1);
      dup2(err, 2);
      // As from a terminal, whatever the test runner was started with.
      for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGXFSZ}) std::signal(sig, SIG_DFL);
      const rlimit size{file_size_limit, file_size_limit};
      setrlimit(RLIMIT_FSIZE, &size);
      setenv("SDL_VIDEODRIVER", "dummy", 1);
      setenv("SDL_AUDIODRIVER", "dummy", 1);
      execv(argv[0], argv.data());
      _exit(121);
    }
    // Waits for the end, or for the moment to send `signal` (the capture
    // under way). A run that does not end is stopped once its sound file
    // passes 256 MiB, after ten minutes, or a minute after the signal, so
    // that a fault shows as a failure, not as a full disk or a suite that
    // never ends.
    const auto started = std::chrono::steady_clock::now();
    auto signalled = started;
    fs::path watched = grows;
    if (auto wav = std::find(args.begin(), args.end(), "--wav"); wav != args.end() && watched.empty())
      watched = dir / wav[1];
    for (bool sent = false, stopped = false;;) {
      siginfo_t info{};
      if (waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0 || info.si_pid != 0) break;
      std::error_code ec;
      const uintmax_t size = fs::file_size(watched, ec);
      if (signal && !sent && !ec && size >= bytes) {
        kill(pid, signal);
        sent = true;
        signalled = std::chrono::steady_clock::now();
      }
      const auto now = std::chrono::steady_clock::now();
      if (!stopped && ((!ec && size > (256u << 20)) || now - started > std::chrono::minutes(10) ||
                       (sent && now - signalled > std::chrono::minutes(1)))) {
        kill(pid, SIGKILL);
        stopped = true;
        std::string line;
        for (const std::string& a : args) line += " " + a;
        ADD_FAILURE() << line << ": the run did not end by itself";
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    int status = 0;
    waitpid(pid, &status, 0);
    Outcome o;
    if (WIFEXITED(status)) o.exit_code = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) o.signal = WTERMSIG(status);
    o.err = read_text(err_path);
    return o;
  }
  static std::string at(const char* name) { return (dir / name).string(); }
};

TEST_F(PlatformRunEndTest, BadInputsAndOutputsAreRefusedByName) {
  if (!ready()) GTEST_SKIP() << "the game is not built";
  std::ofstream(dir / "session.rec") << "# A recorded session of morvek.\noptions\nat 30\nend\n";
  const std::string session = read_text(dir / "session.rec");
  struct Case {
    std::vector<std::string> args;
    int exit_code;
    std::string says;
  } cases[] = {
      {{"--wav", "/dev/full"}, 1, "morvek: cannot write /dev/full: No space left on device\n"},
      {{"--record", "/dev/full"}, 1, "/dev/full: No space left on device\n"},
      {{"--png", "/dev/full"}, 1, "--png /dev/full: Not a directory\n"},
      {{"--wav", at("a_directory")}, 1, "cannot write " + at("a_directory") + ": Is a directory\n"},
      {{"--record", at("a_directory")}, 1, at("a_directory") + ": Is a directory\n"},
      {{"--replay", "session.rec", "--record", "session.rec"}, 2,
       "--record " + at("session.rec") + " is the file this run reads (--replay " + at("session.rec") + ")"},
      {{"--script", "title.txt", "--wav", "./title.txt"}, 2,
       "--wav " + at("title.txt") + " is the file this run reads (--script " + at("title.txt") + ")"},
      {{"--record", "both", "--wav", "both"}, 2, "--record and --wav name the same file"},
      {{"--wav", (data / "title.pcx").string()}, 2, "is a file the game reads (" + (data / "title.pcx").string()},
      {{"--record", (data / "morvek.hgh").string()}, 2, "is a file the game reads (" + (data / "morvek.hgh").string()},
      {{"--script", "/dev/zero"}, 2, "/dev/zero: longer than 64 MiB, more than a script or a recording can be\n"},
      {{"--replay", "a_directory"}, 2, at("a_directory") + ": is a directory, not a script\n"},
      {{"--idle-end", "-1"}, 2, "--idle-end: not a suitable number: '-1'"},
      {{"--wav-max", "4097"}, 2, "--wav-max: not a suitable number: '4097'"},
      {{"--png-max", "0"}, 2, "--png-max: not a suitable number: '0'"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = c.args;
    args.insert(args.end(), {"--frames", "300"});  // when a check is missing, the run still ends
    const Outcome o = run(args);
    const std::string what = c.args[0] + " " + c.args[1];
    EXPECT_EQ(o.exit_code, c.exit_code) << what << "\n" << o.err;
    EXPECT_NE(o.err.find(c.says), std::string::npos) << what << "\n" << o.err;
  }
  EXPECT_TRUE(read_text(dir / "session.rec") == session) << "the replayed session was overwritten";
  EXPECT_TRUE(read_text(dir / "title.txt") == "wait 10\npress right\n") << "the script was overwritten";
  EXPECT_EQ(fs::file_size(data / "title.pcx"), fs::file_size(fs::path(MORVEK_DATA_DIR) / "title.pcx"))
      << "a game file was overwritten";
}

TEST_F(PlatformRunEndTest, AFileThatStopsGrowingEndsTheRunWithAWholeFile) {
  if (!ready()) GTEST_SKIP() << "the game is not built";
  // The file size limit stands for a full disk: the write fails mid-run.
  const Outcome o = run({"--script", "title.txt", "--wav", "big.wav", "--record", "big.rec"}, false, 0, {}, 0,
                        1 << 20);
  EXPECT_EQ(o.exit_code, 1) << o.err;
  EXPECT_NE(o.err.find("morvek: cannot write " + at("big.wav") + ": File too large; the run ends\n"),
            std::string::npos)
      << o.err;
  const std::string wav = read_text(dir / "big.wav");
  ASSERT_GE(wav.size(), 44u);
  EXPECT_LE(wav.size(), 1u << 20);
  EXPECT_LE(le32(wav, 40), wav.size() - 44);
  EXPECT_GT(le32(wav, 40), wav.size() - 44 - 64 * 1024);
  // The run ended at once and said so in its recording.
  const std::string rec = read_text(dir / "big.rec");
  EXPECT_EQ(rec.substr(rec.size() - 4), "end\n") << rec;
}

TEST_F(PlatformRunEndTest, AHeadlessRunNobodyEndsEndsByItself) {
  if (!ready()) GTEST_SKIP() << "the game is not built";
  struct Case {
    std::vector<std::string> args;
    std::string says;
    uintmax_t wav_bytes;  // 0: no sound file
  } cases[] = {
      // 60 s of sound after the last key at retrace 12, 4 bytes a frame.
      {{"--script", "title.txt", "--wav", "title.wav"},
       "no more input from the script for 60 s of game time: the run ends", 176400 * 60},
      {{}, "no input for 60 s of game time: the run ends", 0},
      {{"--script", "title.txt", "--idle-end", "5", "--wav", "short.wav"}, "for 5 s of game time", 176400 * 5},
      {{"--script", "title.txt", "--wav", "limit.wav", "--wav-max", "1"}, "the most --wav-max allows", 1 << 20},
      {{"--replay", "cut.rec"}, "cut.rec: line 8 is cut short", 0},
  };
  for (const Case& c : cases) {
    const Outcome o = run(c.args);
    const std::string what = c.args.empty() ? "no script" : c.args[1];
    EXPECT_EQ(o.exit_code, 0) << what << "\n" << o.err;
    EXPECT_NE(o.err.find(c.says), std::string::npos) << what << "\n" << o.err;
    if (c.wav_bytes == 0) continue;
    const fs::path wav = dir / *(std::find(c.args.begin(), c.args.end(), "--wav") + 1);
    expect_whole_wav(wav);
    const uintmax_t size = fs::file_size(wav) - 44;
    EXPECT_GE(size, c.wav_bytes) << what;
    EXPECT_LE(size, c.wav_bytes + 176400) << what;  // within a second
  }
}

TEST_F(PlatformRunEndTest, ASignalFinishesTheFilesAndEndsTheRunByIt) {
  if (!ready()) GTEST_SKIP() << "the game is not built";
  struct Case {
    int signal;
    bool window;
  } cases[] = {{SIGINT, false}, {SIGTERM, false}, {SIGHUP, false}, {SIGTERM, true}, {SIGINT, true}};
  for (const Case& c : cases) {
    const std::string what = std::string(strsignal(c.signal)) + (c.window ? ", window" : ", headless");
    fs::remove(dir / "signal.wav");
    fs::remove(dir / "signal.rec");
    std::vector<std::string> args = {"--wav", "signal.wav", "--record", "signal.rec"};
    if (!c.window) args.insert(args.end(), {"--script", "title.txt", "--idle-end", "0", "--wav-max", "64"});
    // A moment of sound first: the window host runs in real time.
    const Outcome o = run(args, c.window, c.signal, dir / "signal.wav", c.window ? 100000 : 1 << 20);
    EXPECT_EQ(o.signal, c.signal) << what << "\n" << o.err;
    expect_whole_wav(dir / "signal.wav");
    EXPECT_GT(fs::file_size(dir / "signal.wav"), 44u) << what;
    const std::string rec = read_text(dir / "signal.rec");
    ASSERT_GE(rec.size(), 4u) << what;
    EXPECT_EQ(rec.substr(rec.size() - 4), "end\n") << what << "\n" << rec;
    if (!c.window) {
      EXPECT_NE(rec.find("down right\n"), std::string::npos) << what << "\n" << rec;
    }
  }
}

}  // namespace
