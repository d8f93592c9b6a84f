// The settings in the window host (SDL's off-screen video driver): a bound
// key sends its action's scan code, the pause stops the machine's clock and
// lets nothing through, the volume keys change the sound's loudness, the
// window takes the scale it is given.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "host/audio_out.h"
#include "host/sdl.h"
#include "host/sdl_events.h"
#include "input/keyb.h"
#include "pc/display.h"
#include "pc/host.h"
#include "pc/keyboard.h"
#include "pc/machine.h"

namespace {

struct PlayersSettingsWindowTest : ::testing::Test {
  pc::SdlHost* host = nullptr;
  SDL_Window* window = nullptr;
  void TearDown() override {
    setbiosisr();
    pc::set_frame_sink(nullptr);
    pc::set_host(nullptr);
    delete host;
    unsetenv("SDL_VIDEODRIVER");
    audio_out::set_volume(audio_out::kFullVolume);
  }
  // Opens the window with `settings`; false (the test skipped) without video.
  bool open(pc::SdlHost::Settings settings) {
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    pc::power_on();
    settings.audio_device = false;
    host = new pc::SdlHost(settings);
    std::string error;
    if (!host->open(error)) return false;
    host->begin();
    installlowisr();
    for (Uint32 id = 1; !window && id < 64; ++id) window = SDL_GetWindowFromID(id);
    return window != nullptr;
  }
  static void key(SDL_Scancode sc, bool down) { sdl_events::key(sc, down); }
  static void window_event(SDL_WindowEventID id) { sdl_events::window_event(id); }
  void deliver() { sdl_events::deliver(*host); }
  std::string title() const { return SDL_GetWindowTitle(window); }
};

TEST_F(PlayersSettingsWindowTest, ABoundKeySendsItsActionsScanCode) {
  pc::SdlHost::Settings settings;
  settings.scale = 2;
  std::string error;
  ASSERT_TRUE(settings.keys.bind(pc::KeyAction::kWalk, "W", error)) << error;
  ASSERT_TRUE(settings.keys.bind(pc::KeyAction::kRun, "Right Shift", error)) << error;
  if (!open(settings)) GTEST_SKIP() << "no SDL video";
  int w = 0, h = 0;
  SDL_GetWindowSize(window, &w, &h);
  EXPECT_EQ(w, 640);
  EXPECT_EQ(h, 480);

  key(SDL_SCANCODE_W, true);
  key(SDL_SCANCODE_RSHIFT, true);
  deliver();
  EXPECT_EQ(kbdtable[0x48], 1) << "W walks: the up arrow's scan code";
  EXPECT_EQ(kbdtable[0x1D], 1) << "Right Shift runs: Ctrl's scan code";
  EXPECT_EQ(kbdtable[0x11], 0) << "W's own scan code";
  EXPECT_EQ(kbdtable[0x36], 0) << "Right Shift's own scan code";
  key(SDL_SCANCODE_W, false);
  key(SDL_SCANCODE_RSHIFT, false);
  deliver();
  EXPECT_EQ(kbdtable[0x48], 0);
  EXPECT_EQ(kbdtable[0x1D], 0);

  // While the game asks for a name, W types a w.
  setbiosisr();
  key(SDL_SCANCODE_W, true);
  SDL_Event text{};
  text.type = SDL_TEXTINPUT;
  std::strcpy(text.text.text, "w");
  SDL_PushEvent(&text);
  key(SDL_SCANCODE_W, false);
  deliver();
  ASSERT_TRUE(kbhit());
  EXPECT_EQ(getch(), 'w');
  EXPECT_FALSE(kbhit());
}

// Paused, the machine's clock stands however long the program waits, and
// keys pressed meanwhile do not reach the game; the title says so. The
// pause key goes on; losing the keyboard pauses, getting it back goes on.
TEST_F(PlayersSettingsWindowTest, ThePauseStopsTheMachinesClock) {
  pc::SdlHost::Settings settings;
  settings.pause_when_unfocused = true;
  settings.notice_time = 0;  // notices of earlier tests are gone from the title at the next look
  if (!open(settings)) GTEST_SKIP() << "no SDL video";
  deliver();
  host->pump_events();
  key(SDL_SCANCODE_P, true);
  key(SDL_SCANCODE_P, false);
  host->pump_events();
  ASSERT_TRUE(host->paused());
  EXPECT_EQ(title(), "Morvek: paused");
  key(SDL_SCANCODE_UP, true);
  const pc::Time stood = pc::now();
  const uint64_t retrace = pc::display_retraces();
  for (int i = 0; i < 20; ++i) pc::idle();
  EXPECT_EQ(pc::now(), stood);
  EXPECT_EQ(pc::display_retraces(), retrace);

  key(SDL_SCANCODE_PAUSE, true);
  key(SDL_SCANCODE_PAUSE, false);
  deliver();
  EXPECT_FALSE(host->paused());
  EXPECT_GT(pc::now(), stood);
  EXPECT_EQ(kbdtable[0x48], 0) << "a key pressed while paused reached the game";
  EXPECT_EQ(title(), "Morvek");

  window_event(SDL_WINDOWEVENT_FOCUS_LOST);
  host->pump_events();
  EXPECT_TRUE(host->paused());
  window_event(SDL_WINDOWEVENT_FOCUS_GAINED);
  host->pump_events();
  EXPECT_FALSE(host->paused());
}

// Closing the window while paused ends the run at once: no retrace comes
// while the machine stands.
TEST_F(PlayersSettingsWindowTest, ClosingThePausedWindowEndsTheRun) {
  if (!open({})) GTEST_SKIP() << "no SDL video";
  key(SDL_SCANCODE_PAUSE, true);
  key(SDL_SCANCODE_PAUSE, false);
  host->pump_events();
  ASSERT_TRUE(host->paused());
  window_event(SDL_WINDOWEVENT_CLOSE);
  bool ended = false;
  try {
    for (int i = 0; i < 50 && !ended; ++i) pc::idle();
  } catch (const pc::HostExit&) {
    ended = true;
  }
  EXPECT_TRUE(ended);
  host->finish();
}

// The volume keys change the output's loudness in steps of 10 %, within
// 0..100, and the title shows the new value; the game sees no key.
TEST_F(PlayersSettingsWindowTest, TheVolumeKeysChangeTheLoudness) {
  if (!open({})) GTEST_SKIP() << "no SDL video";
  key(SDL_SCANCODE_F10, true);
  key(SDL_SCANCODE_F10, false);
  host->pump_events();
  EXPECT_EQ(audio_out::volume(), 100);
  for (int i = 0; i < 3; ++i) {
    key(SDL_SCANCODE_F9, true);
    key(SDL_SCANCODE_F9, false);
  }
  deliver();
  EXPECT_EQ(audio_out::volume(), 70);
  EXPECT_EQ(title(), "Morvek: volume 70 %");
  EXPECT_EQ(kbdtable[0x43], 0);
  EXPECT_EQ(kbdtable[0x44], 0);
}

}  // namespace
