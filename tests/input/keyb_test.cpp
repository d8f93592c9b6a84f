/*
 * Tests the low-level keyboard handler. `installlowisr` puts the handler on interrupt 9; from then
 * on each scan code sets or clears one entry of `kbdtable` and never reaches the BIOS buffer.
 * `setbiosisr` puts the BIOS handler back. Each case installs first and restores afterwards, and
 * the fixture restores again so that no test leaves the handler installed.
 */
#include <gtest/gtest.h>

#include <initializer_list>

#include "input/keyb.h"
#include "pc/keyboard.h"
#include "support/machine_fixture.h"

namespace {

struct InputKeybTest : MachineFixture {
  void TearDown() override {
    // Restores vector 9 before the machine itself is torn down; calling it a second time does no
    // harm.
    setbiosisr();
    MachineFixture::TearDown();
  }
  // Sends bytes from the keyboard and lets the machine deliver them all.
  void keys(std::initializer_list<uint8_t> bytes) {
    // Every byte is queued before the machine runs, so a prefix and the code after it arrive as
    // consecutive interrupts.
    for (uint8_t b : bytes) pc::keyboard_send(b);
    while (pc::keyboard_busy()) pc::idle();
  }
};

// The entry is the code with bit 7 masked off; bit 7 set clears it, so 0xC8 clears entry 72. An
// 0xE0 prefix touches no entry: entry 96 (0xE0 & 0x7F) must stay 0, and grey keys share entries
// with their plain twins.
TEST_F(InputKeybTest, TableFollowsMakeAndBreakCodes) {
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    std::vector<int> down;  // entries that must be 1 afterwards (all others 0)
  } cases[] = {
      {"Enter pressed and released", {0x1C, 0x9C}, {}},
      {"Enter held with repeats", {0x1C, 0x1C, 0x1C, 0x1C}, {28}},
      {"Left and Right together", {0x4B, 0x4D}, {75, 77}},
      {"grey Up pressed", {0xE0, 0x48}, {72}},
      {"grey Up pressed and released", {0xE0, 0x48, 0xE0, 0xC8}, {}},
      {"right Ctrl sets the Ctrl entry", {0xE0, 0x1D}, {29}},
      {"keypad Enter sets the Enter entry", {0xE0, 0x1C}, {28}},
  };
  for (const Case& c : cases) {
    // Reinstalling clears the table, so each case starts from all zeros.
    installlowisr();
    for (uint8_t b : c.bytes) pc::keyboard_send(b);
    while (pc::keyboard_busy()) pc::idle();
    for (int i = 0; i < 128; ++i) {
      int want = std::find(c.down.begin(), c.down.end(), i) != c.down.end() ? 1 : 0;
      ASSERT_EQ(kbdtable[i], want) << c.what << ", entry " << i;
    }
    // `ct2` holds the last byte the handler read.
    EXPECT_EQ(ct2, c.bytes.back()) << c.what;
    setbiosisr();
  }
}

// A key is acknowledged by pulsing bit 7 of port 0x61 while keeping bit 1, then by sending 0x20 to
// the interrupt controller.
TEST_F(InputKeybTest, HandlerAcknowledgesTheKeyboardAndTheController) {
  installlowisr();
  PortRecorder ports(0x60, 2);
  PortRecorder pic(0x20, 1);
  keys({0x1E});
  ASSERT_EQ(ports.writes.size(), 2u);
  EXPECT_EQ(ports.writes[0].port, 0x61);
  EXPECT_EQ(ports.writes[0].value & 0x82, 0x82);
  EXPECT_EQ(ports.writes[1].value & 0x82, 0x02);  // bit 7 cleared, bit 1 stays
  ASSERT_EQ(pic.writes.size(), 1u);
  EXPECT_EQ(pic.writes[0].value, 0x20);
}

TEST_F(InputKeybTest, InstallingClearsTheTableEvenForAHeldKey) {
  installlowisr();
  keys({0x4B});
  ASSERT_EQ(kbdtable[75], 1);
  setbiosisr();
  installlowisr();
  EXPECT_EQ(kbdtable[75], 0);
}

TEST_F(InputKeybTest, ConsoleSeesNothingWhileTheTableHandlerIsInstalled) {
  installlowisr();
  keys({0x1E, 0x9E});  // 'a'
  EXPECT_EQ(kbhit(), 0);
  setbiosisr();
  EXPECT_EQ(kbhit(), 0);
  keys({0x1E, 0x9E});
  ASSERT_NE(kbhit(), 0);
  EXPECT_EQ(getch(), 'a');
  EXPECT_EQ(kbhit(), 0);
}

// Only the first install saves the vector, so the second does not save the handler itself as the
// BIOS one.
TEST_F(InputKeybTest, SecondInstallKeepsTheBiosHandler) {
  isr_t bios = dos_getvect(9);
  installlowisr();
  installlowisr();
  setbiosisr();
  setbiosisr();  // harmless twice
  EXPECT_EQ(dos_getvect(9), bios);
}

}  // namespace
