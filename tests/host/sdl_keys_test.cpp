// The window's keys as a PC keyboard sends them: every grey key (the cursor
// block, right Ctrl and Alt, keypad Enter and /) with the 0xE0 prefix and the
// code of its keypad or main-block twin, the twins themselves without it.
#include <gtest/gtest.h>

#include "host/sdl.h"

namespace {

TEST(PlatformSdlScanCodeTest, EveryGreyKeyAndItsTwin) {
  struct Case {
    SDL_Scancode grey, twin;
    uint8_t code;
  } cases[] = {
      {SDL_SCANCODE_HOME, SDL_SCANCODE_KP_7, 0x47},     {SDL_SCANCODE_UP, SDL_SCANCODE_KP_8, 0x48},
      {SDL_SCANCODE_PAGEUP, SDL_SCANCODE_KP_9, 0x49},   {SDL_SCANCODE_LEFT, SDL_SCANCODE_KP_4, 0x4B},
      {SDL_SCANCODE_RIGHT, SDL_SCANCODE_KP_6, 0x4D},    {SDL_SCANCODE_END, SDL_SCANCODE_KP_1, 0x4F},
      {SDL_SCANCODE_DOWN, SDL_SCANCODE_KP_2, 0x50},     {SDL_SCANCODE_PAGEDOWN, SDL_SCANCODE_KP_3, 0x51},
      {SDL_SCANCODE_INSERT, SDL_SCANCODE_KP_0, 0x52},   {SDL_SCANCODE_DELETE, SDL_SCANCODE_KP_PERIOD, 0x53},
      {SDL_SCANCODE_RCTRL, SDL_SCANCODE_LCTRL, 0x1D},   {SDL_SCANCODE_RALT, SDL_SCANCODE_LALT, 0x38},
      {SDL_SCANCODE_KP_ENTER, SDL_SCANCODE_RETURN, 0x1C}, {SDL_SCANCODE_KP_DIVIDE, SDL_SCANCODE_SLASH, 0x35},
  };
  for (const Case& c : cases) {
    uint8_t prefix = 0xFF;
    EXPECT_EQ(pc::set1_scan_code(c.grey, prefix), c.code) << SDL_GetScancodeName(c.grey);
    EXPECT_EQ(prefix, 0xE0) << SDL_GetScancodeName(c.grey);
    prefix = 0xFF;
    EXPECT_EQ(pc::set1_scan_code(c.twin, prefix), c.code) << SDL_GetScancodeName(c.twin);
    EXPECT_EQ(prefix, 0) << SDL_GetScancodeName(c.twin);
  }
}

}  // namespace
