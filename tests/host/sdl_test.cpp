// The SDL host on SDL's off-screen video driver: keys become set 1 bytes in
// the keyboard controller, the window's own keys stay out of the game, and
// closing the window ends the run at the next wait.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "host/audio_out.h"
#include "host/sdl.h"
#include "input/keyb.h"
#include "pc/display.h"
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
    SDL_Event e{};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.keysym.scancode = sc;
    e.key.keysym.mod = mod;
    e.key.repeat = repeat;
    SDL_PushEvent(&e);
  }
  // Keys reach the machine at the start of the next retrace.
  void deliver() {
    host->pump_events();
    uint64_t retrace = pc::display_retraces();
    while (pc::display_retraces() <= retrace || pc::keyboard_busy()) pc::idle();
  }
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
