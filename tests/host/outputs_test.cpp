// What the hosts write is checked and whole: a write that fails ends the run
// with status 1 and a message naming the file, the WAV file counts its sound
// right up to the format's limit and stops at its own, the recording reaches
// the disk line by line, a recording cut in its last line still plays, and a
// headless run always comes to an end.
#include <gtest/gtest.h>
#include <unistd.h>

#include <signal.h>
#include <sys/resource.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "host/audio_out.h"
#include "host/headless.h"
#include "host/headless_fixture.h"
#include "host/run_stop.h"
#include "host/script.h"
#include "host/session.h"
#include "pc/host.h"
#include "pc/keyboard.h"
#include "pc/machine.h"
#include "support/sb_support.h"

namespace {

namespace fs = std::filesystem;

std::vector<uint8_t> read_all(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

uint32_t le32(const std::vector<uint8_t>& f, size_t o) {
  return f[o] | f[o + 1] << 8 | f[o + 2] << 16 | uint32_t(f[o + 3]) << 24;
}

bool noticed(const std::string& part) {
  for (const std::string& n : pc::notices())
    if (n.find(part) != std::string::npos) return true;
  return false;
}

// Files larger than `bytes` cannot be written while it lives: the write that
// would pass the limit fails with EFBIG, as on a full disk.
struct FileSizeLimit {
  rlimit old{};
  explicit FileSizeLimit(rlim_t bytes) {
    std::signal(SIGXFSZ, SIG_IGN);
    getrlimit(RLIMIT_FSIZE, &old);
    rlimit now = old;
    now.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &now);
  }
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, SIG_DFL);
  }
};

// ---------------------------------------------------------------- WAV file

struct PlatformWavTest : ::testing::Test {
  sbtest::VirtualHost host;
  std::string path = testing::TempDir() + std::to_string(getpid()) + "_platform_wav_test.wav";
  void SetUp() override {
    pc::set_host(&host);
    run_stop::reset();
  }
  void TearDown() override {
    audio_out::close();
    pc::set_host(nullptr);
    run_stop::reset();
    std::remove(path.c_str());
  }
  // A second of a square wave into the open output.
  void play_a_second() {
    std::vector<uint8_t> tone(44100);
    for (size_t i = 0; i < tone.size(); ++i) tone[i] = i % 2 ? 0xC0 : 0x40;
    audio_out::Source s;
    s.write_mono_u8(pc::now(), 44100, tone.data(), tone.size());
    host.run_for(pc::kSecond);
  }
};

TEST_F(PlatformWavTest, HeaderCountsNoMoreThanTheFormatHolds) {
  // The RIFF size (the file less 8 bytes) is 32 bits: past 4 GiB it must not
  // wrap round to a small file.
  const uint64_t cases[] = {0, 4000, audio_out::kWavMaxData, audio_out::kWavMaxData + 4, 0xFFFFFFF0ull,
                            5ull << 30, UINT64_MAX / 2};
  for (uint64_t bytes : cases) {
    std::vector<uint8_t> h(audio_out::kWavHeaderBytes);
    audio_out::wav_header(h.data(), 44100, bytes);
    const uint32_t data = le32(h, 40);
    EXPECT_EQ(uint64_t{data}, std::min(bytes, audio_out::kWavMaxData)) << bytes;
    EXPECT_EQ(uint64_t{le32(h, 4)}, uint64_t{data} + 36) << bytes;
    EXPECT_EQ(data % 4, 0u) << bytes;
  }
}

TEST_F(PlatformWavTest, CaptureStopsAtItsLimitAsAWholeFile) {
  ASSERT_TRUE(audio_out::open_wav(path.c_str(), 44100, 4000));
  play_a_second();
  // The file is whole at once, before the output is closed.
  std::vector<uint8_t> f = read_all(path);
  ASSERT_EQ(f.size(), 44u + 4000);
  EXPECT_EQ(le32(f, 40), 4000u);
  EXPECT_EQ(le32(f, 4), 4036u);
  EXPECT_TRUE(noticed(path + ": the sound has reached"));
  EXPECT_FALSE(run_stop::failed());  // the run goes on
  audio_out::close();
  EXPECT_EQ(read_all(path).size(), 44u + 4000);
}

TEST_F(PlatformWavTest, HeaderKeepsUpWhileTheSoundIsWritten) {
  // A run that is killed leaves a file that says what it holds, to the last
  // second.
  ASSERT_TRUE(audio_out::open_wav(path.c_str(), 44100));
  play_a_second();
  play_a_second();
  std::vector<uint8_t> f = read_all(path);
  ASSERT_GE(f.size(), 44u + 4 * 44100);
  EXPECT_GE(le32(f, 40), 4u * 44100);
  EXPECT_LE(le32(f, 40), f.size() - 44);
}

TEST_F(PlatformWavTest, AFileThatCannotBeWrittenIsRefusedAtOnce) {
  errno = 0;
  EXPECT_FALSE(audio_out::open_wav("/dev/full", 44100));
  EXPECT_EQ(errno, ENOSPC);
  EXPECT_FALSE(audio_out::is_open());
}

TEST_F(PlatformWavTest, AWriteThatFailsLaterEndsTheRun) {
  {
    FileSizeLimit limit(64 * 1024);
    ASSERT_TRUE(audio_out::open_wav(path.c_str(), 44100));
    play_a_second();
    EXPECT_TRUE(run_stop::failed());
    EXPECT_TRUE(run_stop::requested());
    EXPECT_EQ(run_stop::exit_code(), 1);
    EXPECT_TRUE(noticed("cannot write " + path + ": File too large"));
    audio_out::close();
  }
  // What reached the file stays a file that says what it holds.
  const std::vector<uint8_t> f = read_all(path);
  EXPECT_LE(f.size(), 64u * 1024);
  EXPECT_GT(le32(f, 40), 0u);
  EXPECT_LE(le32(f, 40), f.size() - 44);
  EXPECT_EQ(le32(f, 4), le32(f, 40) + 36);
}

// ---------------------------------------------------------------- recording

struct PlayersRecordingTest : ::testing::Test {
  std::string path = testing::TempDir() + std::to_string(getpid()) + "_players_recording_test.txt";
  void SetUp() override {
    run_stop::reset();
    pc::power_on();
  }
  void TearDown() override {
    pc::session::stop_recording(false);
    run_stop::reset();
    std::remove(path.c_str());
  }
  static std::string text_of(const std::string& p) {
    std::vector<uint8_t> f = read_all(p);
    return {f.begin(), f.end()};
  }
};

TEST_F(PlayersRecordingTest, EveryLineReachesTheDiskAsItIsWritten) {
  std::string error;
  ASSERT_TRUE(pc::session::start_recording(path, {"/d", "3"}, error)) << error;
  const uint8_t a[] = {0x1E};
  pc::session::send_keys(a, 1);
  // Read while the recording is still open: a kill now would keep this.
  auto ends_with = [&](const std::string& tail) {
    const std::string text = text_of(path);
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
  };
  EXPECT_NE(text_of(path).find("options /d 3\n"), std::string::npos) << text_of(path);
  EXPECT_TRUE(ends_with("\ndown a\n")) << text_of(path);
  const uint8_t up[] = {0xE0, 0xC8};
  pc::session::send_keys(up, 2);
  EXPECT_TRUE(ends_with("\ndown a\nup up\n")) << text_of(path);
  pc::session::stop_recording(true);
  EXPECT_TRUE(ends_with("\nup up\nend\n")) << text_of(path);
}

TEST_F(PlayersRecordingTest, AFileThatCannotBeWrittenIsRefusedAtOnce) {
  std::string error;
  EXPECT_FALSE(pc::session::start_recording("/dev/full", {}, error));
  EXPECT_EQ(error, "/dev/full: No space left on device");
  EXPECT_FALSE(pc::session::recording());
}

TEST_F(PlayersRecordingTest, AWriteThatFailsLaterEndsTheRun) {
  std::string error;
  {
    FileSizeLimit limit(4096);
    ASSERT_TRUE(pc::session::start_recording(path, {}, error)) << error;
    const uint8_t keys[] = {0x1E, 0x9E};
    for (int i = 0; i < 1000 && pc::session::recording(); ++i) pc::session::send_keys(keys, 2);
  }
  EXPECT_FALSE(pc::session::recording());
  EXPECT_TRUE(run_stop::failed());
  EXPECT_TRUE(noticed("cannot write " + path + ": File too large"));
}

// ---------------------------------------------------------------- reading

TEST(PlayersSessionScriptTest, ACutLastLineOfARecordingIsLeftOut) {
  struct Case {
    const char* text;
    size_t events;  // events of the whole lines
    int cut_line;   // 0: nothing cut
  } cases[] = {
      {"at 5\ndown a\ndow", 1, 3},
      {"at 5\ndown a\nat 9\nup a\nen", 2, 5},
      {"at 5\ntype ab\x01", 0, 2},       // the keys the cut line had typed go too
      {"at 5\ndown a\nend", 2, 0},       // whole, only the newline missing
      {"at 5\ndown a\nclock 12x", 1, 3},
  };
  for (const Case& c : cases) {
    pc::Script s;
    std::string error;
    ASSERT_TRUE(pc::parse_recording(c.text, s, error)) << c.text << ": " << error;
    EXPECT_EQ(s.events.size(), c.events) << c.text;
    EXPECT_EQ(s.cut_line, c.cut_line) << c.text;
  }
}

TEST(PlayersSessionScriptTest, OnlyTheLastLineOfARecordingCountsAsCut) {
  using namespace std::string_literals;
  struct Case {
    std::string text;
    bool recording;
    const char* error;
  } cases[] = {
      {"dow\nat 5\ndown a\n", true, "line 1: unknown command 'dow'"},
      {"at 5\ndow\n", true, "line 2: unknown command 'dow'"},  // it has its newline
      {"at 5\ndow", false, "line 2: unknown command 'dow'"},   // a script is written by hand
      {"at 5\ndown a\0b\nend\n"s, true, "line 2: a zero byte: not a line of text"},
  };
  for (const Case& c : cases) {
    pc::Script s;
    std::string error;
    EXPECT_FALSE(c.recording ? pc::parse_recording(c.text, s, error) : pc::parse_script(c.text, s, error)) << c.text;
    EXPECT_EQ(error, c.error);
  }
}

TEST(PlayersSessionScriptTest, FilesThatAreNoScriptsAreRefusedByName) {
  const fs::path dir = fs::path(testing::TempDir()) / "players_script_files";
  fs::create_directories(dir);
  std::ofstream(dir / "ok.txt") << "wait 3\nend\n";
  struct Case {
    std::string path;
    std::string error;  // empty: read
  } cases[] = {
      {(dir / "ok.txt").string(), ""},
      {dir.string(), dir.string() + ": is a directory, not a script"},
      {(dir / "none.txt").string(), (dir / "none.txt").string() + ": No such file or directory"},
      // A file without end is not read into memory for ever.
      {"/dev/zero", "/dev/zero: longer than 64 MiB, more than a script or a recording can be"},
  };
  for (const Case& c : cases) {
    std::string text, error;
    EXPECT_EQ(pc::read_script_file(c.path, text, error), c.error.empty()) << c.path;
    EXPECT_EQ(error, c.error);
    if (c.error.empty()) {
      EXPECT_EQ(text, "wait 3\nend\n");
    }
  }
  fs::remove_all(dir);
}

// ---------------------------------------------------------------- headless

struct PlatformHeadlessEndTest : HeadlessFixture {
  void SetUp() override { run_stop::reset(); }
  void TearDown() override {
    HeadlessFixture::TearDown();
    run_stop::reset();
  }
  template <class Wait>
  static End run(pc::HeadlessHost& host, Wait wait) {
    return run_to_end(host, wait);
  }
  // Waits for the retrace, in graphics mode from retrace 10 on.
  static std::function<void()> graphics_from_retrace_10() {
    return [graphics = false]() mutable {
      if (!graphics && pc::display_retraces() >= 10) {
        REGS r{};
        r.w.ax = 0x13;
        int386(0x10, &r, &r);
        graphics = true;
      }
      inp(0x3DA);
    };
  }
  // The title screen's way: it looks at the keys, it never waits for one.
  static void poll_the_keys() {
    inp(0x60);
    inp(0x3DA);
  }
};

TEST_F(PlatformHeadlessEndTest, ARunWithoutInputEndsAfterItsStretch) {
  struct Case {
    const char* script;
    pc::Time idle_end;
    uint64_t frames;
    uint64_t ends_at;  // retrace; 0: only at --frames
  } cases[] = {
      // 2 s after the last release at retrace 12: 12 + 140.2 retraces.
      {"wait 10\npress right\n", 2 * pc::kSecond, 0, 153},
      {"", 2 * pc::kSecond, 0, 141},  // no script: from power-on
      {"wait 10\npress right\nwait 400\npress left\n", 2 * pc::kSecond, 0, 556},
      {"wait 10\npress right\n", 0, 600, 0},  // 0: never
  };
  for (const Case& c : cases) {
    pc::HeadlessHost::Settings s;
    s.idle_end = c.idle_end;
    s.frames = c.frames;
    pc::HeadlessHost host(s, script(c.script));
    const End end = run(host, poll_the_keys);
    ASSERT_TRUE(end.ended) << c.script;
    EXPECT_EQ(end.code, 0) << c.script;
    EXPECT_EQ(end.retrace, c.ends_at ? c.ends_at : c.frames) << c.script;
  }
  EXPECT_TRUE(noticed("no more input from the script for 2 s of game time: the run ends"));
  EXPECT_TRUE(noticed("no input for 2 s of game time: the run ends"));
}

TEST_F(PlatformHeadlessEndTest, ASignalEndsTheRunAtTheNextWait) {
  struct sigaction old[3]{};
  const int sigs[] = {SIGINT, SIGTERM, SIGHUP};
  for (int i = 0; i < 3; ++i) sigaction(sigs[i], nullptr, &old[i]);
  for (int sig : sigs) {
    run_stop::reset();
    run_stop::catch_signals();
    pc::HeadlessHost host({}, script("wait 10\npress right\n"));
    const End end = run(host, [&] {
      if (pc::display_retraces() == 30 && !run_stop::caught_signal()) std::raise(sig);
      poll_the_keys();
    });
    ASSERT_TRUE(end.ended) << sig;
    EXPECT_EQ(end.code, 128 + sig);
    EXPECT_EQ(end.retrace, 30u);
    EXPECT_EQ(run_stop::caught_signal(), sig);
  }
  for (int i = 0; i < 3; ++i) sigaction(sigs[i], &old[i], nullptr);
}

TEST_F(PlatformHeadlessEndTest, APngThatCannotBeWrittenEndsTheRun) {
  const fs::path dir = fs::path(testing::TempDir()) / "platform_png_fail";
  fs::remove_all(dir);
  fs::create_directories(dir / "frame_000012.png");  // a directory in the way
  pc::HeadlessHost::Settings s;
  s.frames = 40;
  s.png_dir = dir.string();
  s.png_every = 4;
  pc::HeadlessHost host(s, {});
  const End end = run(host, graphics_from_retrace_10());
  ASSERT_TRUE(end.ended);
  EXPECT_EQ(end.code, 1);
  EXPECT_LT(end.retrace, 16u);  // at once, not at the end of the run
  EXPECT_EQ(host.png_error(), (dir / "frame_000012.png").string() + ": Is a directory");
  EXPECT_TRUE(noticed("cannot write " + (dir / "frame_000012.png").string() + ": Is a directory"));
  fs::remove_all(dir);
}

TEST_F(PlatformHeadlessEndTest, PngsStopAtTheirLimitAndTheRunGoesOn) {
  const fs::path dir = fs::path(testing::TempDir()) / "platform_png_limit";
  fs::remove_all(dir);
  fs::create_directories(dir);
  pc::HeadlessHost::Settings s;
  s.frames = 40;
  s.png_dir = dir.string();
  s.png_every = 4;
  s.png_max = 2;
  pc::HeadlessHost host(s, {});
  const End end = run(host, graphics_from_retrace_10());
  EXPECT_EQ(end.code, 0);
  EXPECT_EQ(end.retrace, 40u);
  EXPECT_EQ(host.pngs_written(), 2u);
  EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 2);
  EXPECT_TRUE(noticed("--png: 2 frames written, the most --png-max allows"));
  fs::remove_all(dir);
}

}  // namespace
