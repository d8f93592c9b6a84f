// The BIOS keyboard handler and the shifts a keyboard sends around the grey
// keys: with Num Lock on it wraps a grey key in a pretended Shift press
// (E0 2A ... E0 AA), and while a real Shift is held it pretends a release
// (E0 AA ... E0 2A), so that old programs see a plain cursor key. Neither
// may change the Shift the player really holds.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pc/keyboard.h"
#include "support/machine_fixture.h"

namespace {

using PlatformKeyboardShiftTest = MachineFixture;

TEST_F(PlatformKeyboardShiftTest, PretendedShiftsAroundGreyKeysLeaveTheRealShiftAlone) {
  const std::string home("\0\x47", 2);
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    std::string chars;
  } cases[] = {
      {"grey Home pressed and released with Num Lock on, then a",
       {0xE0, 0x2A, 0xE0, 0x47, 0xE0, 0xC7, 0xE0, 0xAA, 0x1E, 0x9E}, home + "a"},
      {"a typed while a grey key is held with Num Lock on",
       {0xE0, 0x2A, 0xE0, 0x47, 0x1E, 0x9E, 0xE0, 0xC7, 0xE0, 0xAA}, home + "a"},
      {"left Shift held across grey Home, a typed while Home is down and after",
       {0x2A, 0xE0, 0xAA, 0xE0, 0x47, 0x1E, 0x9E, 0xE0, 0xC7, 0xE0, 0x2A, 0x1E, 0x9E, 0xAA}, home + "AA"},
      {"right Shift held across grey Home",
       {0x36, 0xE0, 0xB6, 0xE0, 0x47, 0x1E, 0x9E, 0xE0, 0xC7, 0xE0, 0x36, 0x1E, 0x9E, 0xB6}, home + "AA"},
      {"a pretended Shift press alone does not shift",
       {0xE0, 0x2A, 0x1E, 0x9E}, "a"},
      {"a pretended Shift release alone does not release",
       {0x2A, 0xE0, 0xAA, 0x1E, 0x9E, 0xAA, 0x1E, 0x9E}, "Aa"},
  };
  for (const Case& c : cases) {
    pc::power_on();
    host.begin();
    for (uint8_t b : c.bytes) pc::keyboard_send(b);
    while (pc::keyboard_busy()) pc::idle();
    std::string got;
    while (kbhit()) got += static_cast<char>(getch());
    EXPECT_EQ(got, c.chars) << c.what;
  }
}

}  // namespace
