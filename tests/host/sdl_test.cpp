// The SDL host on SDL's off-screen video driver: keys become set 1 bytes in
// the keyboard controller, the window's own keys stay out of the game, and
// closing the window ends the run at the next wait.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "host/audio_out.h"
#include "host/sdl.h"
#include "host/sdl_events.h"
#include "input/keyb.h"
#include "pc/display.h"
#include "pc/host.h"
#include "pc/keyboard.h"
#include "pc/machine.h"

namespace {

struct PlatformSdlTest : ::testing::Test {
  pc::SdlHost* host = nullptr;
  void SetUp() override {
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    pc::power_on();
    host = new pc::SdlHost({});
    std::string error;
    if (!host->open(error)) GTEST_SKIP() << "no SDL video: " << error;
    host->begin();
    installlowisr();
  }
  void TearDown() override {
    setbiosisr();
    pc::set_frame_sink(nullptr);
    pc::set_host(nullptr);
    delete host;
    unsetenv("SDL_VIDEODRIVER");
  }
  static void key(SDL_Scancode sc, bool down, Uint16 mod = 0, bool repeat = false) {
    sdl_events::key(sc, down, mod, repeat);
  }
  void deliver() { sdl_events::deliver(*host); }
};

TEST_F(PlatformSdlTest, KeysReachTheKeyTableAsScanCodes) {
  key(SDL_SCANCODE_UP, true);
  key(SDL_SCANCODE_RETURN, true);
  key(SDL_SCANCODE_RETURN, true, 0, true);  // typematic repeat
  key(SDL_SCANCODE_LEFT, true);
  deliver();
  EXPECT_EQ(kbdtable[72], 1);
  EXPECT_EQ(kbdtable[28], 1);
  EXPECT_EQ(kbdtable[75], 1);
  key(SDL_SCANCODE_UP, false);
  deliver();
  EXPECT_EQ(kbdtable[72], 0);
  EXPECT_EQ(ct2, 0xC8);
}

TEST_F(PlatformSdlTest, AltEnterSwitchesFullScreenWithoutAnEnterForTheGame) {
  key(SDL_SCANCODE_RETURN, true, KMOD_LALT);
  key(SDL_SCANCODE_F11, true);
  deliver();
  EXPECT_EQ(kbdtable[28], 0);
  EXPECT_EQ(kbdtable[0x57], 0);
}

TEST_F(PlatformSdlTest, LosingFocusReleasesHeldKeys) {
  key(SDL_SCANCODE_RCTRL, true);
  deliver();
  ASSERT_EQ(kbdtable[29], 1);
  SDL_Event e{};
  e.type = SDL_WINDOWEVENT;
  e.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
  SDL_PushEvent(&e);
  deliver();
  EXPECT_EQ(kbdtable[29], 0);
}

TEST_F(PlatformSdlTest, ClosingTheWindowEndsTheRunAtTheNextWait) {
  SDL_Event e{};
  e.type = SDL_QUIT;
  SDL_PushEvent(&e);
  EXPECT_THROW(
      {
        for (int i = 0; i < 1000; ++i) inp(0x3DA);
      },
      pc::HostExit);
  host->finish();
  inp(0x3DA);  // no second end once the run is over
}

// A key sends what the player's layout types on it: the key at the US
// keyboard's Q types "a" on a French one, and the machine gets the US key of
// "a". The controls keep their scan codes, and a keypad digit's text is not
// typed on top of its scan code.
TEST_F(PlatformSdlTest, KeysTypeWhatThePlayersLayoutShows) {
  setbiosisr();
  auto text = [](const char* t) {
    SDL_Event e{};
    e.type = SDL_TEXTINPUT;
    std::strncpy(e.text.text, t, sizeof e.text.text - 1);
    SDL_PushEvent(&e);
  };
  key(SDL_SCANCODE_Q, true);
  text("a");
  key(SDL_SCANCODE_Q, false);
  key(SDL_SCANCODE_LSHIFT, true);
  key(SDL_SCANCODE_W, true);
  text("Z");
  key(SDL_SCANCODE_W, false);
  key(SDL_SCANCODE_1, true);  // Shift and the key of "&" type "1"
  text("1");
  key(SDL_SCANCODE_1, false);
  key(SDL_SCANCODE_LSHIFT, false);
  key(SDL_SCANCODE_KP_8, true);  // Num Lock on: the keypad types "8" too
  text("8");
  key(SDL_SCANCODE_KP_8, false);
  key(SDL_SCANCODE_RETURN, true);
  key(SDL_SCANCODE_RETURN, false);
  deliver();
  EXPECT_EQ(sdl_events::typed(), "aZ1<up>\r");
}

// The machine's Num Lock follows the desktop's when the window gets the
// keyboard: with Num Lock on, the keypad types digits into a name. Focus
// coming back with the desktop unchanged presses nothing; the player's own
// Num Lock key keeps the two in step.
TEST_F(PlatformSdlTest, NumLockFollowsTheDesktop) {
  setbiosisr();
  auto focus = [] { sdl_events::window_event(SDL_WINDOWEVENT_FOCUS_GAINED); };
  using sdl_events::typed;
  auto kp8 = [] {
    key(SDL_SCANCODE_KP_8, true);
    key(SDL_SCANCODE_KP_8, false);
  };
  SDL_SetModState(KMOD_NUM);
  focus();
  kp8();
  focus();  // the same desktop state: no second press
  kp8();
  deliver();
  EXPECT_EQ(typed(), "88");
  key(SDL_SCANCODE_NUMLOCKCLEAR, true);  // the player turns it off in the window
  key(SDL_SCANCODE_NUMLOCKCLEAR, false);
  SDL_SetModState(KMOD_NONE);
  focus();
  kp8();
  deliver();
  EXPECT_EQ(typed(), "<up>");
  SDL_SetModState(KMOD_NONE);
}

// The latest notice shows in the window's title for a while (here no time
// at all), or until the next one.
TEST_F(PlatformSdlTest, TheLatestNoticeShowsInTheTitle) {
  delete host;
  pc::SdlHost::Settings settings;
  settings.notice_time = 0;
  settings.audio_device = false;
  host = new pc::SdlHost(settings);
  std::string error;
  ASSERT_TRUE(host->open(error)) << error;
  host->begin();
  SDL_Window* window = SDL_GetWindowFromID(1);
  for (Uint32 id = 1; !window && id < 16; ++id) window = SDL_GetWindowFromID(id);
  ASSERT_NE(window, nullptr);
  pc::notice("first thing");
  pc::notice("second thing");
  host->pump_events();
  EXPECT_STREQ(SDL_GetWindowTitle(window), "Morvek: second thing");
  host->pump_events();  // its time is up
  EXPECT_STREQ(SDL_GetWindowTitle(window), "Morvek");
  pc::notice("third thing");
  host->pump_events();
  EXPECT_STREQ(SDL_GetWindowTitle(window), "Morvek: third thing");
}

// Without a sound device the game plays silent, and says so once, in one
// line on standard error, with SDL's reason; the sound library's own lines
// stay off the terminal. A machine whose ALSA finds a device has nothing to
// say for that driver.
TEST(PlatformSdlAudioTest, NoSoundDeviceIsSaidOnceInOneLine) {
  for (const char* driver : {"no-such-driver", "alsa"}) {
    SCOPED_TRACE(driver);
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    setenv("SDL_AUDIODRIVER", driver, 1);
    pc::power_on();
    const size_t before = pc::notices().size();
    // Standard error into a file while the host opens.
    std::fflush(stderr);
    const int saved = dup(2);
    FILE* capture = std::tmpfile();
    dup2(fileno(capture), 2);
    bool opened;
    std::string error;
    {
      pc::SdlHost host({});
      opened = host.open(error);
    }
    std::fflush(stderr);
    dup2(saved, 2);
    close(saved);
    std::string said;
    std::rewind(capture);
    for (int c; (c = std::fgetc(capture)) != EOF;) said += static_cast<char>(c);
    std::fclose(capture);
    unsetenv("SDL_AUDIODRIVER");
    unsetenv("SDL_VIDEODRIVER");
    if (!opened) GTEST_SKIP() << "no SDL video: " << error;
    if (pc::notices().size() == before && std::string(driver) == "alsa") continue;  // a device played
    ASSERT_EQ(pc::notices().size(), before + 1);
    const std::string notice = pc::notices().back();
    EXPECT_EQ(notice.rfind("playing without sound: no sound device (", 0), 0u) << notice;
    EXPECT_EQ(said, "morvek: " + notice + "\n");
  }
}

TEST(PlatformSdlScanCodeTest, GreyKeysCarryThePrefix) {
  struct Case {
    SDL_Scancode sc;
    uint8_t prefix, code;
  } cases[] = {{SDL_SCANCODE_ESCAPE, 0, 0x01},    {SDL_SCANCODE_A, 0, 0x1E},
               {SDL_SCANCODE_Z, 0, 0x2C},         {SDL_SCANCODE_0, 0, 0x0B},
               {SDL_SCANCODE_F10, 0, 0x44},       {SDL_SCANCODE_KP_8, 0, 0x48},
               {SDL_SCANCODE_UP, 0xE0, 0x48},     {SDL_SCANCODE_RCTRL, 0xE0, 0x1D},
               {SDL_SCANCODE_KP_ENTER, 0xE0, 0x1C}, {SDL_SCANCODE_APPLICATION, 0, 0}};
  for (const Case& c : cases) {
    uint8_t prefix = 0xFF;
    EXPECT_EQ(pc::set1_scan_code(c.sc, prefix), c.code) << c.sc;
    EXPECT_EQ(prefix, c.prefix) << c.sc;
  }
}

// The bytes that type the window system's text on the machine's US keyboard.
// Held: which modifiers the machine holds (S shift left, s right, A alt left,
// a AltGr).
TEST(PlatformSdlTypingTest, TextBecomesTheUsKeysThatTypeIt) {
  struct Case {
    const char* text;
    const char* held;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {"a", "", {0x1E, 0x9E}},
      {"A", "", {0x2A, 0x1E, 0x9E, 0xAA}},                  // Caps Lock of the window system
      {"A", "S", {0x1E, 0x9E}},                             // the player's Shift does it
      {"A", "s", {0x1E, 0x9E}},
      {"1", "S", {0xAA, 0x02, 0x82, 0x2A}},                 // Shift types digits on some layouts
      {"1", "Ss", {0xAA, 0xB6, 0x02, 0x82, 0x36, 0x2A}},
      {"@", "a", {0xE0, 0xB8, 0x2A, 0x03, 0x83, 0xAA, 0xE0, 0x38}},  // AltGr types it on others
      {"@", "A", {0xB8, 0x2A, 0x03, 0x83, 0xAA, 0x38}},
      {"!", "", {0x2A, 0x02, 0x82, 0xAA}},
      {" ", "", {0x39, 0xB9}},
      {"z.", "", {0x2C, 0xAC, 0x34, 0xB4}},
      {"Ã©", "", {}},                                  // beyond ASCII: no US key
      {"	", "", {}},
  };
  for (const Case& c : cases) {
    pc::TypingModifiers held;
    held.left_shift = std::strchr(c.held, 'S');
    held.right_shift = std::strchr(c.held, 's');
    held.left_alt = std::strchr(c.held, 'A');
    held.right_alt = std::strchr(c.held, 'a');
    EXPECT_EQ(pc::typed_text_bytes(c.text, held), c.bytes) << "'" << c.text << "' held '" << c.held << "'";
  }
}

TEST(PlatformSdlTypingTest, OnlyTheKeysOfCharactersTypeText) {
  struct Case {
    SDL_Scancode sc;
    bool types;
  } cases[] = {{SDL_SCANCODE_Q, true},         {SDL_SCANCODE_1, true},          {SDL_SCANCODE_SPACE, true},
               {SDL_SCANCODE_SLASH, true},     {SDL_SCANCODE_NONUSBACKSLASH, true}, {SDL_SCANCODE_GRAVE, true},
               {SDL_SCANCODE_RETURN, false},   {SDL_SCANCODE_ESCAPE, false},    {SDL_SCANCODE_BACKSPACE, false},
               {SDL_SCANCODE_TAB, false},      {SDL_SCANCODE_LCTRL, false},     {SDL_SCANCODE_LSHIFT, false},
               {SDL_SCANCODE_UP, false},       {SDL_SCANCODE_KP_8, false},      {SDL_SCANCODE_KP_DIVIDE, false},
               {SDL_SCANCODE_KP_MULTIPLY, false}, {SDL_SCANCODE_F1, false}};
  for (const Case& c : cases) EXPECT_EQ(pc::is_typing_key(c.sc), c.types) << SDL_GetScancodeName(c.sc);
}

}  // namespace

namespace {

// SDL's dummy audio driver runs its thread like a real device's. Until the
// first sound the device waits paused (SDL then writes silence on its own);
// waiting so and closing must not upset the driver, nor count as underruns.
TEST(PlatformSdlAudioTest, TheDeviceWaitsPausedForTheFirstSoundAndClosesCleanly) {
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  pc::power_on();
  const bool opened = audio_out::open_sdl();
  unsetenv("SDL_AUDIODRIVER");
  if (!opened) GTEST_SKIP() << "no SDL dummy audio driver: " << SDL_GetError();
  SDL_Delay(100);  // some twenty callbacks' time
  audio_out::close();
  const audio_out::Stats s = audio_out::stats();
  EXPECT_EQ(s.underruns, 0u);
  EXPECT_EQ(s.rate, 48000);
}

}  // namespace

namespace {

// The pacing key puts the display's rate, the way the window presents and
// the frames shown each second in the title (after a second of running), and
// takes them away again.
TEST(PlatformSdlPacingTest, ThePacingKeyShowsTheFiguresInTheTitle) {
  for (pc::Presentation way : {pc::Presentation::kAuto, pc::Presentation::kImmediate}) {
    SCOPED_TRACE(pc::presentation_name(way));
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    pc::power_on();
    pc::SdlHost::Settings settings;
    settings.audio_device = false;
    settings.presentation = way;
    // A notice left by an earlier test in the same process would share the
    // title; shown for no time, it is gone by the end.
    settings.notice_time = 0;
    pc::SdlHost host(settings);
    std::string error;
    if (!host.open(error)) GTEST_SKIP() << "no SDL video: " << error;
    host.begin();
    EXPECT_EQ(host.paced(), way != pc::Presentation::kImmediate);
    sdl_events::key(SDL_SCANCODE_F8, true);
    sdl_events::key(SDL_SCANCODE_F8, false);
    host.pump_events();
    const pc::Time end = pc::now() + pc::kSecond * 6 / 5;
    while (pc::now() < end) pc::idle();
    const std::string title = SDL_GetWindowTitle(host.window());
    EXPECT_NE(title.find(std::string(" Hz ") + pc::presentation_name(way) + ", "), std::string::npos) << title;
    EXPECT_NE(title.find(" shown/s, "), std::string::npos) << title;
    sdl_events::key(SDL_SCANCODE_F8, true);
    sdl_events::key(SDL_SCANCODE_F8, false);
    host.pump_events();
    EXPECT_STREQ(SDL_GetWindowTitle(host.window()), "Morvek");
    pc::set_frame_sink(nullptr);
    pc::set_host(nullptr);
    host.close();
    unsetenv("SDL_VIDEODRIVER");
  }
}

// Paced, the window shows at its refreshes the newest frame whose retrace
// has come: of a red frame due now and a green one due in a second, the red.
TEST(PlatformSdlPacingTest, TheWindowShowsTheFrameWhoseTimeHasCome) {
  setenv("SDL_VIDEODRIVER", "offscreen", 1);
  pc::power_on();
  pc::SdlHost::Settings settings;
  settings.audio_device = false;
  settings.scale = 1;
  pc::SdlHost host(settings);
  std::string error;
  if (!host.open(error)) GTEST_SKIP() << "no SDL video: " << error;
  host.begin();
  std::vector<uint8_t> red(pc::kScreenWidth * pc::kScreenHeight, 1), green(red.size(), 2), dac(768, 0);
  dac[3] = 63;      // colour 1: red
  dac[6 + 1] = 63;  // colour 2: green
  host.show_frame({red.data(), dac.data(), 0x13, 1, pc::now()});
  host.show_frame({green.data(), dac.data(), 0x13, 2, pc::now() + pc::kSecond});
  // The host waits for the machine's next event, far off: it sleeps and
  // presents at the refreshes, and the machine makes no frames of its own.
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(100);
  while (std::chrono::steady_clock::now() < until) host.idle(pc::now() + 10 * pc::kSecond);
  SDL_Surface* s = SDL_GetWindowSurface(host.window());
  ASSERT_NE(s, nullptr);
  const auto* middle = static_cast<const uint8_t*>(s->pixels) + (s->h / 2) * s->pitch + (s->w / 2) * 4;
  uint32_t pixel;
  std::memcpy(&pixel, middle, 4);
  Uint8 r, g, b;
  SDL_GetRGB(pixel, s->format, &r, &g, &b);
  EXPECT_GT(r, 200);
  EXPECT_LT(g, 50);
  pc::set_frame_sink(nullptr);
  pc::set_host(nullptr);
  host.close();
  unsetenv("SDL_VIDEODRIVER");
}

}  // namespace
