// The browser host's pure parts: what the page's keys and gamepads send to
// the machine, and the canvas picture made from a frame.
#include <gtest/gtest.h>

#include <SDL.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "host/sdl.h"
#include "host/web_keys.h"
#include "host/web_picture.h"
#include "pc/display.h"

namespace {

using pc::web::PageAction;
using pc::web::PageKey;

// A key at a place sends what the window sends for the same place: the
// browser's name and SDL's name of each place side by side.
TEST(PlayersWebKeysTest, EveryPlaceSendsTheWindowsScanCode) {
  struct Case {
    const char* code;
    SDL_Scancode sdl;
  } cases[] = {
      {"KeyA", SDL_SCANCODE_A},           {"KeyZ", SDL_SCANCODE_Z},           {"KeyQ", SDL_SCANCODE_Q},
      {"Digit1", SDL_SCANCODE_1},         {"Digit0", SDL_SCANCODE_0},         {"F1", SDL_SCANCODE_F1},
      {"F8", SDL_SCANCODE_F8},           {"Escape", SDL_SCANCODE_ESCAPE},    {"Enter", SDL_SCANCODE_RETURN},
      {"Space", SDL_SCANCODE_SPACE},      {"Tab", SDL_SCANCODE_TAB},          {"Backspace", SDL_SCANCODE_BACKSPACE},
      {"Minus", SDL_SCANCODE_MINUS},      {"Equal", SDL_SCANCODE_EQUALS},     {"BracketLeft", SDL_SCANCODE_LEFTBRACKET},
      {"BracketRight", SDL_SCANCODE_RIGHTBRACKET}, {"Semicolon", SDL_SCANCODE_SEMICOLON},
      {"Quote", SDL_SCANCODE_APOSTROPHE}, {"Backquote", SDL_SCANCODE_GRAVE},  {"Backslash", SDL_SCANCODE_BACKSLASH},
      {"IntlBackslash", SDL_SCANCODE_NONUSBACKSLASH}, {"Comma", SDL_SCANCODE_COMMA},
      {"Period", SDL_SCANCODE_PERIOD},    {"Slash", SDL_SCANCODE_SLASH},      {"ControlLeft", SDL_SCANCODE_LCTRL},
      {"ShiftLeft", SDL_SCANCODE_LSHIFT}, {"ShiftRight", SDL_SCANCODE_RSHIFT}, {"AltLeft", SDL_SCANCODE_LALT},
      {"CapsLock", SDL_SCANCODE_CAPSLOCK}, {"NumLock", SDL_SCANCODE_NUMLOCKCLEAR},
      {"ScrollLock", SDL_SCANCODE_SCROLLLOCK}, {"Numpad0", SDL_SCANCODE_KP_0}, {"Numpad4", SDL_SCANCODE_KP_4},
      {"Numpad6", SDL_SCANCODE_KP_6},     {"Numpad8", SDL_SCANCODE_KP_8},     {"NumpadMultiply", SDL_SCANCODE_KP_MULTIPLY},
      {"NumpadSubtract", SDL_SCANCODE_KP_MINUS}, {"NumpadAdd", SDL_SCANCODE_KP_PLUS},
      {"NumpadDecimal", SDL_SCANCODE_KP_PERIOD}, {"NumpadEnter", SDL_SCANCODE_KP_ENTER},
      {"NumpadDivide", SDL_SCANCODE_KP_DIVIDE}, {"ControlRight", SDL_SCANCODE_RCTRL}, {"AltRight", SDL_SCANCODE_RALT},
      {"ArrowUp", SDL_SCANCODE_UP},       {"ArrowDown", SDL_SCANCODE_DOWN},   {"ArrowLeft", SDL_SCANCODE_LEFT},
      {"ArrowRight", SDL_SCANCODE_RIGHT}, {"Home", SDL_SCANCODE_HOME},        {"End", SDL_SCANCODE_END},
      {"PageUp", SDL_SCANCODE_PAGEUP},    {"PageDown", SDL_SCANCODE_PAGEDOWN}, {"Insert", SDL_SCANCODE_INSERT},
      {"Delete", SDL_SCANCODE_DELETE},
  };
  for (const Case& c : cases) {
    PageKey key;
    ASSERT_TRUE(pc::web::page_key(c.code, key)) << c.code;
    uint8_t prefix = 0;
    const uint8_t code = pc::set1_scan_code(c.sdl, prefix);
    std::vector<uint8_t> want;
    if (prefix) want.push_back(prefix);
    want.push_back(code);
    EXPECT_EQ(key.press, want) << c.code;
    EXPECT_EQ(key.types, pc::is_typing_key(c.sdl)) << c.code;
    EXPECT_EQ(key.action, PageAction::kNone) << c.code;
  }
}

// The page's own keys: P pauses but types a "p" into a name, Pause and the
// volume keys send nothing; F11, F12 and what no PC keyboard has are not
// the machine's; names that only look like places are refused.
TEST(PlayersWebKeysTest, PageKeysAndKeysThatAreNone) {
  struct Case {
    const char* code;
    bool known;
    std::vector<uint8_t> press;
    PageAction action;
  } cases[] = {
      {"KeyP", true, {0x19}, PageAction::kPause},  {"Pause", true, {}, PageAction::kPause},
      {"F9", true, {}, PageAction::kVolumeDown},   {"F10", true, {}, PageAction::kVolumeUp},
      {"F11", false, {}, PageAction::kNone},       {"F12", false, {}, PageAction::kNone},
      {"F13", false, {}, PageAction::kNone},       {"MetaLeft", false, {}, PageAction::kNone},
      {"", false, {}, PageAction::kNone},          {"Key", false, {}, PageAction::kNone},
      {"KeyAB", false, {}, PageAction::kNone},     {"Keya", false, {}, PageAction::kNone},
      {"Digit10", false, {}, PageAction::kNone},   {"Numpad", false, {}, PageAction::kNone},
      {"F0", false, {}, PageAction::kNone},        {"Fx", false, {}, PageAction::kNone},
      {"F-1", false, {}, PageAction::kNone},       {"escape", false, {}, PageAction::kNone},
  };
  for (const Case& c : cases) {
    PageKey key;
    EXPECT_EQ(pc::web::page_key(c.code, key), c.known) << c.code;
    if (!c.known) continue;
    EXPECT_EQ(key.press, c.press) << c.code;
    EXPECT_EQ(key.action, c.action) << c.code;
  }
}

TEST(PlayersWebKeysTest, StandardGamepadButtonsAndAxes) {
  struct Case {
    int index;
    bool used;
    pc::PadButton button;
  } cases[] = {{0, true, pc::PadButton::kA},      {1, true, pc::PadButton::kB},     {2, false, {}},
               {3, false, {}},                    {7, false, {}},                   {8, true, pc::PadButton::kBack},
               {9, true, pc::PadButton::kStart},  {12, true, pc::PadButton::kUp},   {13, true, pc::PadButton::kDown},
               {14, true, pc::PadButton::kLeft},  {15, true, pc::PadButton::kRight}, {16, false, {}},
               {-1, false, {}}};
  for (const Case& c : cases) {
    pc::PadButton b = pc::PadButton::kCount;
    EXPECT_EQ(pc::web::pad_button(c.index, b), c.used) << c.index;
    if (c.used) {
      EXPECT_EQ(b, c.button) << c.index;
    }
  }
  struct Axis {
    double value;
    int want;
  } axes[] = {{0, 0}, {1, 32767}, {-1, -32767}, {0.5, 16384}, {2, 32767}, {-3, -32768}, {std::nan(""), 0}};
  for (const Axis& a : axes) EXPECT_EQ(pc::web::pad_axis_value(a.value), a.want) << a.value;
}

// A frame of every colour index, with a DAC where each component differs.
struct PictureFixture {
  uint8_t pixels[pc::kScreenWidth * pc::kScreenHeight];
  uint8_t dac[768];
  pc::Frame frame() const { return pc::Frame{pixels, dac, 0x13, 1, 0}; }
  PictureFixture() {
    for (int i = 0; i < pc::kScreenWidth * pc::kScreenHeight; ++i) pixels[i] = static_cast<uint8_t>((i * 7 + i / 320) & 0xFF);
    for (int i = 0; i < 256; ++i) {
      dac[3 * i] = static_cast<uint8_t>(i & 63);
      dac[3 * i + 1] = static_cast<uint8_t>((i >> 2) & 63);
      dac[3 * i + 2] = static_cast<uint8_t>(63 - (i & 63));
    }
  }
};

uint8_t widen(uint8_t v) { return static_cast<uint8_t>(v << 2 | v >> 4); }

TEST(PlayersWebPictureTest, CanvasBytesAreRedGreenBlueOpaque) {
  PictureFixture f;
  std::vector<uint32_t> rgba(pc::kScreenWidth * pc::kScreenHeight);
  pc::web::frame_to_rgba(f.frame(), rgba.data());
  const auto* bytes = reinterpret_cast<const uint8_t*>(rgba.data());
  for (int i = 0; i < pc::kScreenWidth * pc::kScreenHeight; i += 97) {
    const uint8_t* dac = f.dac + 3 * f.pixels[i];
    EXPECT_EQ(bytes[4 * i], widen(dac[0])) << i;
    EXPECT_EQ(bytes[4 * i + 1], widen(dac[1])) << i;
    EXPECT_EQ(bytes[4 * i + 2], widen(dac[2])) << i;
    EXPECT_EQ(bytes[4 * i + 3], 255) << i;
  }
}

// At five times 320x240 each game pixel is a block of 5x6 canvas pixels
// (no blended rows), which is what the browser tests read the canvas back
// by; at other scales the picture is the window's sharp one.
TEST(PlayersWebPictureTest, StretchedAsTheWindowIs) {
  PictureFixture f;
  std::vector<uint32_t> rgba(pc::kScreenWidth * pc::kScreenHeight);
  pc::web::frame_to_rgba(f.frame(), rgba.data());
  std::vector<uint32_t> canvas;
  pc::web::stretch_4x3(rgba.data(), 5, canvas);
  ASSERT_EQ(canvas.size(), 1600u * 1200u);
  for (int y = 0; y < 1200; ++y)
    for (int x = 0; x < 1600; x += 3) ASSERT_EQ(canvas[y * 1600 + x], rgba[(y / 6) * 320 + x / 5]) << x << "," << y;
  for (int scale : {1, 2, 3}) {
    pc::web::stretch_4x3(rgba.data(), scale, canvas);
    EXPECT_EQ(canvas, pc::frame_4x3(rgba.data(), 320 * scale, pc::PictureFilter::kSharp)) << scale;
  }
}

}  // namespace
