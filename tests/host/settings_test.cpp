// The player's settings file: every setting read and handed on, bad lines
// reported with their file and line and left out, the first run's file made
// new and never written over.
#include "host/settings.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "pc/host.h"
#include "support/text_files.h"

namespace {

namespace fs = std::filesystem;
using test_files::read_text;
using test_files::write_text;

// The notices given while `f` runs.
template <class F>
std::vector<std::string> notices_of(F f) {
  const size_t before = pc::notices().size();
  f();
  return {pc::notices().begin() + static_cast<long>(before), pc::notices().end()};
}

struct PlayersSettingsTest : ::testing::Test {
  fs::path dir;
  void SetUp() override {
    dir = fs::temp_directory_path() / ("morvek_settings_" + std::to_string(getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
  }
  void TearDown() override {
    chmod(dir.c_str(), 0755);
    fs::remove_all(dir);
  }
};

// What every key of the window, the keyboard and the controller is bound to.
std::string bindings(const pc::PlayerSettings& s) {
  std::string out;
  for (int a = 0; a < static_cast<int>(pc::KeyAction::kCount); ++a)
    out += std::string(pc::action_name(static_cast<pc::KeyAction>(a))) + "=" +
           s.keys.keys_of(static_cast<pc::KeyAction>(a)) + ";";
  for (pc::KeyAction a : s.pad) out += std::string(pc::action_name(a)) + ";";
  return out;
}

TEST_F(PlayersSettingsTest, EverySettingChangedReachesTheWindowAndTheGame) {
  const std::string text =
      "[window]\nscale = 2\nfullscreen = yes\nfilter = nearest\npause_when_unfocused = no\n"
      "presentation = immediate\nfullscreen_mode = 70hz\n"
      "[sound]\nvolume = 50\n"
      "[keys]\nwalk = W\nback = S\nturn_left = A\nturn_right = D\nswing = Space\nrun = Right Shift\n"
      "escape = Q\npause = Keypad 5\nfullscreen = F2\nscreenshot = F3\nvolume_down = F7\nvolume_up = F8\npacing = F6\n"
      "[controller]\na = run\nb = swing\nstart = escape\nback = walk\nup = back\ndown = walk\n"
      "left = turn_right\nright = turn_left\n"
      "[game]\noptions = /aaargh  /8b\n";
  pc::PlayerSettings s;
  EXPECT_TRUE(notices_of([&] { pc::parse_settings(text, "m.ini", s); }).empty());
  EXPECT_EQ(s.volume, 50);
  EXPECT_EQ(s.options, (std::vector<std::string>{"/aaargh", "/8b"}));
  EXPECT_EQ(bindings(s),
            "walk=W;back=S;turn_left=A;turn_right=D;swing=Space;run=Right Shift;escape=Q;pause=Keypad 5;"
            "fullscreen=F2;screenshot=F3;volume_down=F7;volume_up=F8;pacing=F6;"
            "run;swing;escape;walk;back;walk;turn_right;turn_left;");

  pc::SdlHost::Settings window;
  pc::apply_to_window(s, window);
  EXPECT_EQ(window.scale, 2);
  EXPECT_TRUE(window.fullscreen);
  EXPECT_EQ(window.filter, pc::PictureFilter::kNearest);
  EXPECT_FALSE(window.pause_when_unfocused);
  EXPECT_EQ(window.presentation, pc::Presentation::kImmediate);
  EXPECT_EQ(window.fullscreen_mode, pc::FullscreenMode::k70Hz);
  pc::KeyAction action;
  ASSERT_TRUE(window.keys.find(SDL_SCANCODE_W, action));
  EXPECT_EQ(action, pc::KeyAction::kWalk);
  ASSERT_EQ(window.pad_keys.size(), static_cast<size_t>(pc::PadButton::kCount));
  EXPECT_EQ(window.pad_keys[0], std::make_pair(pc::PadButton::kA, pc::Gamepads::kCtrl));
  EXPECT_EQ(window.pad_keys[7], std::make_pair(pc::PadButton::kRight, pc::Gamepads::kLeftKey));
}

// The file written on the first run says what the defaults are: read back,
// it changes nothing and reports nothing.
TEST_F(PlayersSettingsTest, TheFirstRunsFileHoldsTheDefaults) {
  pc::PlayerSettings read;
  read.scale = 3;
  read.volume = 7;
  read.filter = pc::PictureFilter::kSmooth;
  read.pause_when_unfocused = false;
  std::string error;
  ASSERT_TRUE(read.keys.bind(pc::KeyAction::kPause, "F1", error)) << error;
  read.pad[0] = pc::KeyAction::kEscape;
  read.options = {"/8b"};
  EXPECT_TRUE(notices_of([&] { pc::parse_settings(pc::default_settings_text(), "m.ini", read); }).empty());
  const pc::PlayerSettings defaults;
  EXPECT_EQ(read.scale, defaults.scale);
  EXPECT_EQ(read.fullscreen, defaults.fullscreen);
  EXPECT_EQ(read.filter, pc::PictureFilter::kSharp);
  EXPECT_EQ(read.pause_when_unfocused, defaults.pause_when_unfocused);
  EXPECT_EQ(read.volume, defaults.volume);
  EXPECT_EQ(read.options, defaults.options);
  EXPECT_EQ(bindings(read), bindings(defaults));
}

// Each bad line is named by its file and number, says what is wrong, and
// is left out; the lines around it still count.
TEST_F(PlayersSettingsTest, BadLinesAreReportedAndLeftOut) {
  struct Case {
    const char* section;
    const char* line;
    const char* says;
  };
  const Case cases[] = {
      {"window", "scale = 17", "scale must be a whole number from 0 to 16, not '17'"},
      {"window", "scale = -1", "not '-1'"},
      {"window", "scale = 2x", "not '2x'"},
      {"window", "scale = 99999999999999", "not '99999999999999'"},
      {"window", "fullscreen = maybe", "fullscreen must be yes or no"},
      {"window", "filter = blurry", "filter must be sharp, nearest or smooth, not 'blurry'"},
      {"window", "presentation = fast", "presentation must be auto, vsync or immediate, not 'fast'"},
      {"window", "presentation =", "presentation must be auto, vsync or immediate, not ''"},
      {"window", "fullscreen_mode = 60hz", "fullscreen_mode must be desktop or 70hz, not '60hz'"},
      {"window", "colour = red", "no setting 'colour' in [window]"},
      {"window", "just words", "not a setting"},
      {"window", "[sound", "needs its closing ]"},
      {"sound", "volume = 101", "volume must be a whole number from 0 to 100"},
      {"sound", "volume =", "not ''"},
      {"keys", "walk = Nokey", "no key is called 'Nokey'"},
      {"keys", "walk = Up,, W", "no key is called ''"},
      {"keys", "walk =", "no key given for walk"},
      {"keys", "jump = J", "no setting 'jump' in [keys]"},
      {"controller", "a = jump", "not 'jump'"},
      {"controller", "a = pause", "not 'pause'"},
      {"controller", "x = swing", "no setting 'x' in [controller]"},

      {"", "scale = 2", "a setting before the first [section]"},
  };
  const pc::PlayerSettings defaults;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    // Line 3 is the bad one; line 4 sets the volume and must still count.
    const std::string text = std::string("# settings\n") + (*c.section ? "[" + std::string(c.section) + "]" : "") +
                             "\n" + c.line + "\n" + (*c.section ? "[sound]\nvolume = 30\n" : "");
    pc::PlayerSettings s;
    const std::vector<std::string> said = notices_of([&] { pc::parse_settings(text, "/x/m.ini", s); });
    ASSERT_EQ(said.size(), 1u);
    EXPECT_EQ(said[0].rfind("/x/m.ini: line 3: ", 0), 0u) << said[0];
    EXPECT_NE(said[0].find(c.says), std::string::npos) << said[0];
    EXPECT_EQ(s.scale, defaults.scale);
    EXPECT_EQ(s.fullscreen, defaults.fullscreen);
    EXPECT_EQ(s.filter, defaults.filter);
    EXPECT_EQ(s.presentation, defaults.presentation);
    EXPECT_EQ(s.fullscreen_mode, defaults.fullscreen_mode);
    EXPECT_EQ(bindings(s), bindings(defaults));
    if (*c.section) {
      EXPECT_EQ(s.volume, 30);
    }
  }
}

// A section that is none is named once, at its line; its settings are
// left out without a word each, and the next section counts again.
TEST_F(PlayersSettingsTest, AnUnknownSectionIsNamedOnce) {
  pc::PlayerSettings s;
  const std::vector<std::string> said = notices_of(
      [&] { pc::parse_settings("[sound]\nvolume = 20\n[Sounds]\nvolume = 30\nx\n[sound]\nvolume = 40\n", "m.ini", s); });
  ASSERT_EQ(said.size(), 1u);
  EXPECT_EQ(said[0].rfind("m.ini: line 3: no section [sounds]", 0), 0u) << said[0];
  EXPECT_EQ(s.volume, 40);
  pc::PlayerSettings t;
  pc::parse_settings("[sound]\nvolume = 20\n[Sounds]\nvolume = 30\n", "m.ini", t);
  EXPECT_EQ(t.volume, 20);
}

// A file that is no settings file at all (a picture, a program) is said in
// a few lines, not in one a line.
TEST_F(PlayersSettingsTest, AFileOfSomethingElseIsSaidInAFewLines) {
  std::string text;
  for (int i = 0; i < 1000; ++i) text += "\x89PNG garbage " + std::to_string(i) + "\n";
  pc::PlayerSettings s;
  const std::vector<std::string> said = notices_of([&] { pc::parse_settings(text + "[sound]\nvolume = 5\n", "p.ini", s); });
  ASSERT_EQ(said.size(), 9u);
  EXPECT_EQ(said[0].rfind("p.ini: line 1: ", 0), 0u) << said[0];
  EXPECT_EQ(said[8], "p.ini: 992 more lines that cannot be used; left out");
  EXPECT_EQ(s.volume, 5);
}

// The player's file: under XDG_CONFIG_HOME when that is an absolute path,
// else under the home folder.
TEST(PlayersSettingsPathTest, FollowsTheConfigFolderRules) {
  struct Case {
    const char* xdg;
    const char* home;
    const char* path;
  };
  const Case cases[] = {
      {"/c", "/h", "/c/morvek/morvek.ini"},
      {"relative/c", "/h", "/h/.config/morvek/morvek.ini"},
      {"", "/h", "/h/.config/morvek/morvek.ini"},
      {"", "", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(pc::settings_path(c.xdg, c.home), c.path) << c.xdg << " " << c.home;
}

// A missing file is made new with the defaults; one that is there is read
// and never written; a file that cannot be made is one notice, and the game
// plays on the defaults.
TEST_F(PlayersSettingsTest, TheFileIsMadeOnceAndNeverWrittenOver) {
  const fs::path path = dir / "config" / "morvek" / "morvek.ini";
  pc::PlayerSettings s;
  std::string error;
  EXPECT_TRUE(pc::load_settings(path.string(), true, s, error)) << error;
  EXPECT_EQ(read_text(path), pc::default_settings_text());

  write_text(path, "[sound]\nvolume = 40\n");
  EXPECT_TRUE(pc::load_settings(path.string(), true, s, error)) << error;
  EXPECT_EQ(s.volume, 40);
  EXPECT_EQ(read_text(path), "[sound]\nvolume = 40\n");

  // A link where the file would be, to a file that is not there: nothing is
  // written through it.
  fs::create_symlink(dir / "elsewhere.ini", dir / "link.ini");
  EXPECT_TRUE(pc::load_settings((dir / "link.ini").string(), true, s, error)) << error;
  EXPECT_FALSE(fs::exists(dir / "elsewhere.ini"));

  // The folder cannot be made: a file is in the way.
  write_text(dir / "blocked", "");
  const fs::path blocked = dir / "blocked" / "morvek.ini";
  pc::PlayerSettings fresh;
  std::vector<std::string> said =
      notices_of([&] { EXPECT_TRUE(pc::load_settings(blocked.string(), true, fresh, error)); });
  ASSERT_EQ(said.size(), 1u);
  EXPECT_NE(said[0].find("could not write the settings file " + blocked.string()), std::string::npos) << said[0];
  EXPECT_EQ(fresh.volume, 100);
}

// A file named on the command line must be one to read: missing, a folder,
// a device, unreadable are refused with the reason.
TEST_F(PlayersSettingsTest, AFileThatCannotBeReadIsRefused) {
  write_text(dir / "locked.ini", "[sound]\nvolume = 1\n");
  chmod((dir / "locked.ini").c_str(), 0);
  const bool root = geteuid() == 0;
  struct Case {
    fs::path path;
    const char* says;
  };
  const std::vector<Case> cases = {
      {dir / "missing.ini", "No such file"},
      {dir, "not a file"},
      {"/dev/zero", "not a file"},
      {dir / "locked.ini", "Permission denied"},
  };
  for (const Case& c : cases) {
    if (root && c.path.filename() == "locked.ini") continue;  // root reads it anyway
    SCOPED_TRACE(c.path.string());
    pc::PlayerSettings s;
    std::string error;
    EXPECT_FALSE(pc::load_settings(c.path.string(), false, s, error));
    EXPECT_NE(error.find(c.says), std::string::npos) << error;
    EXPECT_EQ(s.volume, 100);
    EXPECT_FALSE(fs::exists(dir / "missing.ini"));
  }
}

// A key list replaces the action's keys; a key named for a second action
// leaves the first; a bad list changes nothing.
TEST(PlayersKeyMapTest, BindingMovesKeysBetweenActions) {
  pc::KeyMap keys;
  std::string error;
  ASSERT_TRUE(keys.bind(pc::KeyAction::kWalk, "w, keypad 8", error)) << error;
  EXPECT_EQ(keys.keys_of(pc::KeyAction::kWalk), "W, Keypad 8");
  ASSERT_TRUE(keys.bind(pc::KeyAction::kPause, "W", error)) << error;
  EXPECT_EQ(keys.keys_of(pc::KeyAction::kWalk), "Keypad 8");
  EXPECT_FALSE(keys.bind(pc::KeyAction::kPause, "F5, Nokey", error));
  EXPECT_EQ(keys.keys_of(pc::KeyAction::kPause), "W");
  pc::KeyAction action;
  EXPECT_FALSE(keys.find(SDL_SCANCODE_P, action));
  EXPECT_FALSE(keys.find(SDL_SCANCODE_UP, action));  // keeps its own scan code
}

}  // namespace

namespace {

// The default map is set from SDL's codes without asking SDL; it must be what
// binding each action's default key names gives, key for key.
TEST(PlayersKeyMapTest, TheDefaultsAreTheirKeyNamesBound) {
  const pc::KeyMap defaults;
  pc::KeyMap named;
  std::string error;
  for (int i = 0; i < static_cast<int>(pc::KeyAction::kCount); ++i) {
    const auto action = static_cast<pc::KeyAction>(i);
    ASSERT_TRUE(named.bind(action, pc::default_keys(action), error)) << error;
  }
  for (int code = 0; code < SDL_NUM_SCANCODES; ++code) {
    const auto key = static_cast<SDL_Scancode>(code);
    pc::KeyAction a = pc::KeyAction::kCount, b = pc::KeyAction::kCount;
    const bool in_defaults = defaults.find(key, a);
    EXPECT_EQ(in_defaults, named.find(key, b)) << SDL_GetScancodeName(key);
    EXPECT_EQ(a, b) << SDL_GetScancodeName(key);
  }
}

}  // namespace
