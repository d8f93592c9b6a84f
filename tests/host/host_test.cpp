// The host's side: its options, the input script, and how a headless run ends.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "host/headless.h"
#include "host/headless_fixture.h"
#include "host/main.h"
#include "host/script.h"
#include "pc/keyboard.h"
#include "pc/machine.h"

namespace {

// ---------------------------------------------------------------- options

struct Argv {
  // Keeps the strings and a null-terminated array of pointers into their buffers, laid out like
  // main's argv; words must not change once ptrs is built.
  std::vector<std::string> words;
  std::vector<char*> ptrs;
  explicit Argv(std::vector<std::string> w) : words(std::move(w)) {
    for (auto& s : words) ptrs.push_back(s.data());
    ptrs.push_back(nullptr);
  }
  // The closing nullptr is not counted.
  int argc() const { return static_cast<int>(words.size()); }
};

// Of the 11 words, --headless, --frames 100, --png=out and --seed -5 are host options and are
// taken out (6 words), which leaves 5. "-5" is read as the seed's value, not as an option, and the
// game's words keep their order with the nullptr moved up to ptrs[5].
TEST(PlatformHostOptionsTest, HostOptionsLeaveTheGameArgumentsInOrder) {
  Argv a({"morvek", "/aaargh", "--headless", "--frames", "100", "/d", "3", "--png=out",
          "--seed", "-5", "/TIMER"});
  int argc = a.argc();
  HostOptions o;
  std::string error;
  ASSERT_TRUE(parse_host_options(argc, a.ptrs.data(), o, error)) << error;
  ASSERT_EQ(argc, 5);
  EXPECT_STREQ(a.ptrs[1], "/aaargh");
  EXPECT_STREQ(a.ptrs[2], "/d");
  EXPECT_STREQ(a.ptrs[3], "3");
  EXPECT_STREQ(a.ptrs[4], "/TIMER");
  EXPECT_EQ(a.ptrs[5], nullptr);
  EXPECT_TRUE(o.headless);
  EXPECT_EQ(o.frames, 100u);
  EXPECT_EQ(o.png_dir, "out");
  EXPECT_EQ(o.seed, -5);
}

// A display's rate is taken to the millihertz.
TEST(PlatformHostOptionsTest, DisplayRatesAreTakenToTheMillihertz) {
  // The text is read as a fixed-point number with up to three decimals: "59.94" gives 59940,
  // "144.5" gives 144500 and "1000" gives 1000000.
  const std::pair<const char*, uint64_t> cases[] = {
      {"60", 60000}, {"59.94", 59940}, {"70.086", 70086}, {"30", 30000}, {"1000", 1000000}, {"144.5", 144500}};
  for (const auto& [text, millihertz] : cases) {
    // The other two options ride along to show the "=" form and the separate-value form in the
    // same argv.
    Argv a({"morvek", "--display-hz", text, "--presentation=immediate", "--present-log", "p.log"});
    int argc = a.argc();
    HostOptions o;
    std::string error;
    ASSERT_TRUE(parse_host_options(argc, a.ptrs.data(), o, error)) << text << ": " << error;
    EXPECT_EQ(o.display_millihertz, millihertz) << text;
    EXPECT_EQ(o.presentation, "immediate");
    EXPECT_EQ(o.present_log, "p.log");
  }
}

// Every row must fail with this exact message. --display-hz takes 30 to 1000 inclusive and refuses
// a fourth decimal, a leading or trailing dot, a sign or a number too large. --png-every 0 and
// --scale 99 are out of range.
TEST(PlatformHostOptionsTest, BadOptionsAreRefusedWithAReason) {
  struct Case {
    std::vector<std::string> args;
    const char* reason;
  } cases[] = {
      {{"morvek", "--bogus"}, "unknown option --bogus"},
      {{"morvek", "--frames"}, "--frames needs a value"},
      {{"morvek", "--frames", "ten"}, "--frames: not a suitable number: 'ten'"},
      {{"morvek", "--png-every", "0"}, "--png-every: not a suitable number: '0'"},
      {{"morvek", "--scale", "99"}, "--scale: not a suitable number: '99'"},
      {{"morvek", "--seed", "x"}, "--seed: not a number: 'x'"},
      {{"morvek", "--headless=yes"}, "--headless takes no value"},
      {{"morvek", "--display-hz", "29.999"}, "--display-hz: not a refresh rate from 30 to 1000 Hz: '29.999'"},
      {{"morvek", "--display-hz", "1000.001"}, "--display-hz: not a refresh rate from 30 to 1000 Hz: '1000.001'"},
      {{"morvek", "--display-hz", "60.0001"}, "--display-hz: not a refresh rate from 30 to 1000 Hz: '60.0001'"},
      {{"morvek", "--display-hz", "60."}, "--display-hz: not a refresh rate from 30 to 1000 Hz: '60.'"},
      {{"morvek", "--display-hz", ".5"}, "--display-hz: not a refresh rate from 30 to 1000 Hz: '.5'"},
      {{"morvek", "--display-hz", "-60"}, "--display-hz: not a refresh rate from 30 to 1000 Hz: '-60'"},
      {{"morvek", "--display-hz", "99999999999999999999"},
       "--display-hz: not a refresh rate from 30 to 1000 Hz: '99999999999999999999'"},
      {{"morvek", "--display-hz"}, "--display-hz needs a value"},
      {{"morvek", "--present-log="}, "--present-log needs a file name"},
      {{"morvek", "--presentation", "fast"},
       "--presentation: not a way of presenting: 'fast' (auto, vsync or immediate)"},
  };
  for (const Case& c : cases) {
    Argv a(c.args);
    int argc = a.argc();
    HostOptions o;
    std::string error;
    EXPECT_FALSE(parse_host_options(argc, a.ptrs.data(), o, error));
    EXPECT_EQ(error, c.reason);
  }
}

// ---------------------------------------------------------------- script

TEST(PlatformScriptTest, CommandsPlaceKeysAtTheirRetraces) {
  // The want table below shows how commands are placed. press puts the make at the cursor and the
  // break two retraces later. type puts each character's make and break in one event, one retrace
  // apart, and the capital gets four bytes. bytes passes its values raw, and end is marked at the
  // cursor. Lines and tails starting with # are skipped.
  pc::Script s;
  std::string error;
  ASSERT_TRUE(pc::parse_script("# start\nwait 5\npress Enter\ndown up  # grey\nat 20\nup up\n"
                               "type aB\nbytes 0xE0 72\nend\n",
                               s, error))
      << error;
  struct Want {
    uint64_t retrace;
    std::vector<uint8_t> bytes;
    bool end;
  } want[] = {
      {5, {0x1C}, false},          {7, {0x9C}, false},
      {8, {0xE0, 0x48}, false},    {20, {0xE0, 0xC8}, false},
      {20, {0x1E, 0x9E}, false},   {21, {0x2A, 0x30, 0xB0, 0xAA}, false},
      {22, {0xE0, 0x48}, false},   {22, {}, true},
  };
  // The count is checked first so the loop cannot index past want.
  ASSERT_EQ(s.events.size(), std::size(want));
  for (size_t i = 0; i < s.events.size(); ++i) {
    EXPECT_EQ(s.events[i].retrace, want[i].retrace) << i;
    EXPECT_EQ(s.events[i].bytes, want[i].bytes) << i;
    EXPECT_EQ(s.events[i].end, want[i].end) << i;
  }
}

// Each mistake is reported with its 1-based line. at may not go back before the cursor, a byte
// must fit in 8 bits, a hold of 0 is refused, and for text no key can type, only the first byte is
// quoted.
TEST(PlatformScriptTest, MistakesNameTheirLine) {
  struct Case {
    const char* text;
    const char* error;
  } cases[] = {
      {"wait 3\npress foo\n", "line 2: unknown key 'foo'"},
      {"wait\n", "line 1: wait needs one number of retraces"},
      {"at 10\nat 5\n", "line 2: at 5 is before the cursor (10)"},
      {"jump 3\n", "line 1: unknown command 'jump'"},
      {"bytes 0x100\n", "line 1: not a byte: '0x100'"},
      {"type \xC3\xA4\n", "line 1: no key types '\xC3'"},
      {"press esc 0\n", "line 1: press: hold time must be a number of retraces above 0"},
  };
  for (const Case& c : cases) {
    pc::Script s;
    std::string error;
    EXPECT_FALSE(pc::parse_script(c.text, s, error)) << c.text;
    EXPECT_EQ(error, c.error);
  }
}

// ---------------------------------------------------------------- headless

struct PlatformHeadlessTest : HeadlessFixture {
  // Runs `wait` until the host ends the run; returns the retrace it ended at.
  template <class Wait>
  static uint64_t run(pc::HeadlessHost& host, Wait wait) {
    // The cap of 100000 waits keeps a run that never ends from hanging the test; it then returns
    // 0, so the caller's retrace check fails too.
    const End end = run_to_end(host, wait, 100000);
    EXPECT_TRUE(end.ended) << "the run did not end";
    EXPECT_EQ(end.code, 0);
    return end.ended ? end.retrace : 0;
  }
};

// Each wait is one read of port 0x3DA; the run must stop at exactly the 30th retrace.
TEST_F(PlatformHeadlessTest, RunEndsAfterTheFramesAsked) {
  pc::HeadlessHost::Settings s;
  s.frames = 30;
  pc::HeadlessHost host(s, {});
  EXPECT_EQ(run(host, [] { inp(0x3DA); }), 30u);
}

// With no frame limit, the script's end command at retrace 12 is what ends the run.
TEST_F(PlatformHeadlessTest, RunEndsAtTheScriptsEnd) {
  pc::HeadlessHost host({}, script("wait 12\nend\n"));
  EXPECT_EQ(run(host, [] { inp(0x3DA); }), 12u);
}

// The waits here are getch calls: x comes at retrace 10 and y at 11. Once the script has nothing
// left, the next wait for a key ends the run at 11.
TEST_F(PlatformHeadlessTest, WaitForAKeyEndsTheRunOnceTheScriptIsSpent) {
  pc::HeadlessHost host({}, script("wait 10\ntype xy\n"));
  std::string typed;
  uint64_t at = run(host, [&] { typed += static_cast<char>(getch()); });
  EXPECT_EQ(typed, "xy");
  EXPECT_EQ(at, 11u);
  // After the end a wait for a key gets Enter instead of lasting for ever.
  EXPECT_EQ(getch(), '\r');
}

// Text mode lasts until retrace 10, so retraces 4 and 8 write nothing even though png_every is 4.
TEST_F(PlatformHeadlessTest, WritesEveryKthFrameInGraphicsMode) {
  namespace fs = std::filesystem;
  // The folder is cleared first so files left over from an earlier run cannot be counted.
  fs::path dir = fs::temp_directory_path() / "morvek_platform_png_test";
  fs::remove_all(dir);
  fs::create_directories(dir);
  pc::HeadlessHost::Settings s;
  s.frames = 20;
  s.png_dir = dir.string();
  s.png_every = 4;
  pc::HeadlessHost host(s, {});
  bool graphics = false;
  run(host, [&] {
    if (!graphics && pc::display_retraces() >= 10) {
      // Asks the BIOS video service for mode 0x13, the graphics mode; the flag makes this happen
      // once.
      REGS r{};
      r.w.ax = 0x13;
      int386(0x10, &r, &r);
      graphics = true;
    }
    inp(0x3DA);
  });
  EXPECT_EQ(host.pngs_written(), 3u);  // retraces 12, 16, 20
  EXPECT_TRUE(fs::exists(dir / "frame_000012.png"));
  EXPECT_TRUE(fs::exists(dir / "frame_000020.png"));
  fs::remove_all(dir);
}

}  // namespace
