// Game controllers on the keyboard: the mapping of buttons and sticks to
// keys, sources sharing a key, and a controller plugged in and pulled out of
// the window host (SDL's virtual joystick on the off-screen video driver).
#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "game/world.h"
#include "host/gamepad.h"
#include "host/sdl.h"
#include "input/keyb.h"
#include "pc/display.h"
#include "pc/keyboard.h"
#include "pc/machine.h"

namespace {

using pc::PadAxis;
using pc::PadButton;

struct Recorder : pc::Gamepads::Sink {
  std::vector<int> keys;  // prefix << 8 | code
  void key(uint8_t prefix, uint8_t code) override { keys.push_back(prefix << 8 | code); }
};

TEST(PlayersGamepadTest, ButtonsPressTheirKeys) {
  struct Case {
    PadButton button;
    int make;
  } cases[] = {{PadButton::kA, 0x1C},       {PadButton::kStart, 0x1C},   {PadButton::kB, 0x1D},
               {PadButton::kBack, 0x01},    {PadButton::kUp, 0xE048},    {PadButton::kDown, 0xE050},
               {PadButton::kLeft, 0xE04B},  {PadButton::kRight, 0xE04D}};
  for (const Case& c : cases) {
    Recorder r;
    pc::Gamepads pads(r);
    pads.button(0, c.button, true);
    pads.button(0, c.button, false);
    EXPECT_EQ(r.keys, (std::vector<int>{c.make, c.make | 0x80})) << static_cast<int>(c.button);
  }
}

TEST(PlayersGamepadTest, SticksAndTriggerPressWithHysteresis) {
  Recorder r;
  pc::Gamepads pads(r);
  pads.axis(0, PadAxis::kLeftX, -20000);  // left
  pads.axis(0, PadAxis::kLeftX, -14000);  // still held: above the release line
  pads.axis(0, PadAxis::kLeftX, 0);       // released
  pads.axis(0, PadAxis::kLeftY, -14000);  // not far enough to press up
  pads.axis(0, PadAxis::kLeftY, 32767);   // down
  pads.axis(0, PadAxis::kLeftY, -32768);  // straight over to up
  pads.axis(0, PadAxis::kRightTrigger, 30000);
  pads.axis(0, PadAxis::kRightTrigger, 0);
  EXPECT_EQ(r.keys, (std::vector<int>{0xE04B, 0xE0CB, 0xE050, 0xE048, 0xE0D0, 0x1D, 0x9D}));
}

TEST(PlayersGamepadTest, SourcesShareAKeyAndUnplugReleases) {
  Recorder r;
  pc::Gamepads pads(r);
  pads.button(0, PadButton::kA, true);
  pads.button(0, PadButton::kStart, true);  // Enter already down
  pads.button(1, PadButton::kA, true);      // another pad: still down
  pads.button(0, PadButton::kA, false);
  pads.button(0, PadButton::kStart, false);
  pads.button(1, PadButton::kDown, true);
  pads.removed(1);  // pulled out holding A and Down
  pads.button(7, PadButton::kA, true);  // no such pad
  EXPECT_EQ(r.keys, (std::vector<int>{0x1C, 0xE050, 0xE0D0, 0x9C}));
}

// The window host with a virtual controller plugged in.
struct PlayersGamepadSdlTest : ::testing::Test {
  pc::SdlHost* host = nullptr;
  int device = -1;
  SDL_Joystick* joystick = nullptr;
  void SetUp() override {
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    // The off-screen window never has the focus SDL wants for pad events.
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
    pc::power_on();
    host = new pc::SdlHost({});
    std::string error;
    if (!host->open(error)) GTEST_SKIP() << "no SDL video: " << error;
    host->begin();
    installlowisr();
    device = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, SDL_CONTROLLER_AXIS_MAX,
                                       SDL_CONTROLLER_BUTTON_MAX, 0);
    if (device < 0) GTEST_SKIP() << "no virtual joystick: " << SDL_GetError();
    if (!SDL_IsGameController(device)) GTEST_SKIP() << "the virtual joystick has no controller mapping";
    joystick = SDL_JoystickOpen(device);
    ASSERT_NE(joystick, nullptr) << SDL_GetError();
    frame();  // the host sees the controller arrive
  }
  void TearDown() override {
    if (joystick) SDL_JoystickClose(joystick);
    if (device >= 0) SDL_JoystickDetachVirtual(device);
    setbiosisr();
    pc::set_frame_sink(nullptr);
    pc::set_host(nullptr);
    delete host;
    unsetenv("SDL_VIDEODRIVER");
  }
  // Serves the window's events and lets the keys reach the key table.
  void frame() {
    SDL_JoystickUpdate();
    host->pump_events();
    uint64_t retrace = pc::display_retraces();
    while (pc::display_retraces() <= retrace + 1 || pc::keyboard_busy()) pc::idle();
  }
};

TEST_F(PlayersGamepadSdlTest, ControllerMovesTheKeyTableLikeTheKeyboard) {
  SDL_JoystickSetVirtualButton(joystick, SDL_CONTROLLER_BUTTON_A, 1);
  SDL_JoystickSetVirtualAxis(joystick, SDL_CONTROLLER_AXIS_LEFTX, -30000);
  frame();
  EXPECT_EQ(kbdtable[KEY_ENTER], 1);
  EXPECT_EQ(kbdtable[KEY_LEFT], 1);
  SDL_JoystickSetVirtualButton(joystick, SDL_CONTROLLER_BUTTON_A, 0);
  SDL_JoystickSetVirtualAxis(joystick, SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 32767);
  frame();
  EXPECT_EQ(kbdtable[KEY_ENTER], 0);
  EXPECT_EQ(kbdtable[KEY_CTRL], 1);
  // Pulled out while holding Left and the trigger: both come up.
  SDL_JoystickClose(joystick);
  joystick = nullptr;
  SDL_JoystickDetachVirtual(device);
  device = -1;
  frame();
  EXPECT_EQ(kbdtable[KEY_LEFT], 0);
  EXPECT_EQ(kbdtable[KEY_CTRL], 0);
}

// While the game reads a name, the d-pad turns the letter at the cursor, right
// moves on (a space where nothing was turned), A ends it; the field's last
// cell is turned in place. What arrives is read as the game's name field
// reads it: the cursor stays on the last cell, Backspace takes the one
// before it back.
TEST_F(PlayersGamepadSdlTest, TheControllerTypesAName) {
  using B = SDL_GameControllerButton;
  struct Case {
    std::vector<B> buttons;
    const char* name;
  };
  const B up = SDL_CONTROLLER_BUTTON_DPAD_UP, down = SDL_CONTROLLER_BUTTON_DPAD_DOWN,
          right = SDL_CONTROLLER_BUTTON_DPAD_RIGHT, left = SDL_CONTROLLER_BUTTON_DPAD_LEFT;
  std::vector<B> full;
  for (int i = 0; i < 15; ++i) full.insert(full.end(), {up, right});
  full.insert(full.end(), {up, up, up});
  const Case cases[] = {
      {{up, up, right, down, down, right, right, up}, "B8 A"},
      {{down, down, left, up, up, up}, "C"},
      {full, "AAAAAAAAAAAAAAAC"},
  };
  setbiosisr();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string field, arrows;
    size_t cursor = 0;
    auto read_field = [&] {
      while (kbhit()) {
        const int ch = getch();
        if (ch == 0) {
          arrows += getch() == 0x48 ? "<up>" : "<key>";
        } else if (ch == 8) {
          if (cursor > 0) field[--cursor] = ' ';
        } else if (ch != 13) {
          if (field.size() <= cursor) field.resize(cursor + 1, ' ');
          field[cursor] = static_cast<char>(ch);
          if (cursor < 15) ++cursor;
        }
      }
    };
    for (B b : c.buttons) {
      SDL_JoystickSetVirtualButton(joystick, b, 1);
      frame();
      SDL_JoystickSetVirtualButton(joystick, b, 0);
      frame();
      read_field();
    }
    SDL_JoystickSetVirtualButton(joystick, SDL_CONTROLLER_BUTTON_A, 1);
    frame();
    SDL_JoystickSetVirtualButton(joystick, SDL_CONTROLLER_BUTTON_A, 0);
    frame();
    read_field();
    while (!field.empty() && field.back() == ' ') field.pop_back();
    EXPECT_EQ(field, c.name);
    EXPECT_EQ(arrows, "") << "the d-pad's arrow keys reached the game";
  }
}

}  // namespace
