// The VGA, keyboard controller with the BIOS keyboard handler, and PIT of the
// software PC, as the program sees them through ports and vectors.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "pc/display.h"
#include "pc/keyboard.h"
#include "pc/machine.h"
#include "pc/timer.h"
#include "support/machine_fixture.h"

namespace {

using PlatformDeviceTest = MachineFixture;

// ---------------------------------------------------------------- VGA

TEST_F(PlatformDeviceTest, DacTakesSixBitComponentsAndMovesItsIndexOn) {
  outp(0x3C8, 255);
  for (uint8_t v : {0xFF, 0x40, 0x3F, 1, 2, 3}) outp(0x3C9, v);  // entry 255, then wraps to 0
  const uint8_t* dac = pc::display_dac();
  // Only the low six bits of each byte are kept: 0xFF reads back as 0x3F, and 0x40, which has only
  // bit 6 set, reads back as 0.
  EXPECT_EQ(dac[765], 0x3F);
  EXPECT_EQ(dac[766], 0x00);
  EXPECT_EQ(dac[767], 0x3F);
  EXPECT_EQ(dac[0], 1);
  EXPECT_EQ(dac[2], 3);
  // Port 0x3C7 sets the read index; each read of 0x3C9 then returns the next component of that
  // entry.
  outp(0x3C7, 255);
  EXPECT_EQ(inp(0x3C9), 0x3F);
  EXPECT_EQ(inp(0x3C9), 0x00);
}

// A string of bytes to the DAC's data port (rep outsb) leaves the DAC and
// its index as the same bytes one outp at a time do: from several starting
// entries, across the end of the table, with bits above the sixth, and
// longer than the whole table. To another port it is one out() a byte.
TEST_F(PlatformDeviceTest, DacStringsAreTheirBytesOneByOne) {
  struct Case {
    int entry;
    size_t count;
  };
  // 2000 bytes from entry 100 is 666 whole entries and two components, so the index passes entry
  // 255 more than twice and stops partway through an entry.
  const Case cases[] = {{0, 768}, {0, 0}, {255, 6}, {250, 40}, {17, 1}, {100, 2000}};
  std::vector<uint8_t> bytes(2000);
  // Multiplying by 37 spreads the bytes over 0..255, so many of them carry bits above the sixth.
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 37 + 11);
  for (const Case& c : cases) {
    // Each run starts from a fresh power-on, so the outp run and the outsb run see the same DAC
    // and index.
    pc::power_on();
    outp(0x3C8, static_cast<uint8_t>(c.entry));
    for (size_t i = 0; i < c.count; ++i) outp(0x3C9, bytes[i]);
    const std::vector<uint8_t> want(pc::display_dac(), pc::display_dac() + 768);
    // The index read back from 0x3C8 is where the byte-by-byte writes left it; the string write
    // must end at the same entry.
    const uint8_t want_index = inp(0x3C8);
    pc::power_on();
    outp(0x3C8, static_cast<uint8_t>(c.entry));
    outsb(0x3C9, bytes.data(), c.count);
    EXPECT_EQ(std::vector<uint8_t>(pc::display_dac(), pc::display_dac() + 768), want) << "from entry " << c.entry;
    EXPECT_EQ(inp(0x3C8), want_index) << "from entry " << c.entry;
  }
  // A string write to a port other than the DAC must reach the recorder as one write per byte, in
  // order.
  PortRecorder other(0x300, 1);
  outsb(0x300, bytes.data(), 3);
  ASSERT_EQ(other.writes.size(), 3u);
  EXPECT_EQ(other.writes[2].value, bytes[2]);
  outsb(0x301, bytes.data(), 3);  // nobody there: nothing happens
}

TEST_F(PlatformDeviceTest, ModeSetClearsVideoMemoryAndBlacksTheDac) {
  // The whole 64000-byte mode 0x13 screen and DAC entry 0 are made nonzero, so the mode set has
  // something to clear.
  std::memset(pc::linear(pc::kVideoMemory), 9, 64000);
  outp(0x3C8, 0);
  outp(0x3C9, 50);
  REGS r{};
  // AH 0 with AL 0x13 asks INT 10h to set mode 0x13.
  r.w.ax = 0x13;
  int386(0x10, &r, &r);
  EXPECT_EQ(pc::display_mode(), 0x13);
  EXPECT_EQ(pc::linear(pc::kVideoMemory)[63999], 0);
  EXPECT_EQ(pc::display_dac()[0], 0);
  // AH 0x0F asks for the current mode, which comes back in AL.
  r.w.ax = 0x0F00;
  int386(0x10, &r, &r);
  EXPECT_EQ(r.h.al, 0x13);
}

TEST_F(PlatformDeviceTest, RetraceBitRisesSeventyTimesASecond) {
  // Count the rising edges of bit 3 over one second of machine time.
  int rises = 0;
  bool was = inp(0x3DA) & 8;
  pc::Time end = pc::now() + pc::kSecond;
  while (pc::now() < end) {
    bool is = inp(0x3DA) & 8;
    rises += is && !was;
    was = is;
  }
  // One second gives 70 rising edges, or 71 when the count starts just before an edge.
  EXPECT_GE(rises, 70);
  EXPECT_LE(rises, 71);
}

// A frame sink that keeps the retrace numbers it was handed.
struct Recorder : pc::FrameSink {
  // Retrace number of each frame the sink is shown, in order.
  std::vector<uint64_t> retraces;
  // First pixel of the latest frame shown.
  uint8_t first_pixel = 0;
  void show_frame(const pc::Frame& f) override {
    retraces.push_back(f.retrace);
    first_pixel = f.pixels[0];
  }
};

TEST_F(PlatformDeviceTest, EveryRetraceHandsTheFrameToTheSink) {
  Recorder r;
  pc::set_frame_sink(&r);
  pc::linear(pc::kVideoMemory)[0] = 42;
  // A tenth of a second at about 70 retraces a second is 7 frames.
  run_for(pc::kSecond / 10);
  pc::set_frame_sink(nullptr);
  ASSERT_EQ(r.retraces.size(), 7u);
  // Consecutive frames carry consecutive retrace numbers, so none is skipped.
  for (size_t i = 1; i < r.retraces.size(); ++i) EXPECT_EQ(r.retraces[i], r.retraces[i - 1] + 1);
  EXPECT_EQ(r.first_pixel, 42);
}

// ---------------------------------------------------------------- keyboard

using PlatformKeyboardTest = MachineFixture;

TEST_F(PlatformKeyboardTest, BiosHandlerTranslatesKeysToCharacters) {
  // A release code is the press code plus 0x80, E0 marks a grey key, and a key with no character
  // gives 0 and then its scan code.
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    std::string chars;
  } cases[] = {
      {"a", {0x1E, 0x9E}, "a"},
      {"Shift a", {0x2A, 0x1E, 0x9E, 0xAA}, "A"},
      {"right Shift 1", {0x36, 0x02, 0x82, 0xB6}, "!"},
      {"Caps Lock a, Shift a", {0x3A, 0xBA, 0x1E, 0x9E, 0x2A, 0x1E, 0x9E, 0xAA, 0x3A, 0xBA}, "Aa"},
      {"Ctrl c", {0x1D, 0x2E, 0xAE, 0x9D}, "\x03"},
      {"Enter, Esc, Backspace, space", {0x1C, 0x01, 0x0E, 0x39}, "\r\x1b\b "},
      {"keypad Enter", {0xE0, 0x1C, 0xE0, 0x9C}, "\r"},
      {"grey Up: 0 then its scan code", {0xE0, 0x48, 0xE0, 0xC8}, std::string("\0\x48", 2)},
      {"keypad Left", {0x4B}, std::string("\0\x4b", 2)},
      {"F1", {0x3B}, std::string("\0\x3b", 2)},
      {"Alt x", {0x38, 0x2D, 0xB8}, std::string("\0\x2d", 2)},
      {"fake shift around a grey key leaves Shift up", {0xE0, 0x2A, 0xE0, 0x47, 0xE0, 0xAA, 0x1E}, std::string("\0\x47" "a", 3)},
      {"Pause sends nothing", {0xE1, 0x1D, 0x45, 0xE1, 0x9D, 0xC5, 0x1E}, "a"},
      {"held key repeats", {0x1E, 0x1E, 0x1E, 0x9E}, "aaa"},
      {"Num Lock is off at power-on: keypad 7 is Home", {0x47, 0xC7}, std::string("\0\x47", 2)},
      {"Num Lock on: the keypad types digits and the point",
       {0x45, 0xC5, 0x4F, 0x50, 0x51, 0x4B, 0x4C, 0x4D, 0x47, 0x48, 0x49, 0x52, 0x53, 0x4A, 0x4E},
       "1234567890.-+"},
      {"Num Lock on, Shift held: cursor keys", {0x45, 0xC5, 0x2A, 0x47, 0xC7, 0xAA, 0x47},
       std::string("\0\x47" "7", 3)},
      {"Num Lock off, Shift held: digits", {0x2A, 0x47, 0xAA}, "7"},
      {"Num Lock pressed twice: off again", {0x45, 0xC5, 0x45, 0xC5, 0x4C, 0x47}, std::string("\0\x47", 2)},
      {"a held Num Lock toggles once", {0x45, 0x45, 0x45, 0xC5, 0x52}, "0"},
      {"Num Lock leaves the grey keys alone", {0x45, 0xC5, 0xE0, 0x47, 0xE0, 0xC7}, std::string("\0\x47", 2)},
  };
  // Power-on before each case keeps lock and shift state from leaking into the next case.
  for (const Case& c : cases) {
    pc::power_on();
    host.begin();
    std::string got;
    for (uint8_t b : c.bytes) pc::keyboard_send(b);
    while (pc::keyboard_busy()) pc::idle();
    while (kbhit()) got += static_cast<char>(getch());
    EXPECT_EQ(got, c.chars) << c.what;
  }
}

TEST_F(PlatformKeyboardTest, TypeAheadBufferHoldsFifteenKeys) {
  // Twenty presses into a buffer that holds fifteen: the last five are lost.
  for (int i = 0; i < 20; ++i) {
    pc::keyboard_send(0x1E);
    pc::keyboard_send(0x9E);
  }
  while (pc::keyboard_busy()) pc::idle();
  int n = 0;
  while (kbhit()) n += getch() == 'a';
  EXPECT_EQ(n, 15);
}

TEST_F(PlatformKeyboardTest, BytesComeOneAtATimeAMillisecondApart) {
  std::vector<pc::Time> times;
  // The handler lambda captures nothing, so it reaches the list through this static pointer.
  static std::vector<pc::Time>* log;
  log = &times;
  dos_setvect(9, [] {
    log->push_back(pc::now());
    // Reading 0x60 takes the byte; the next test shows that an unread byte holds back the one
    // after it.
    inp(0x60);
    outp(0x20, 0x20);
  });
  for (uint8_t b : {0xE0, 0x48, 0xE0, 0xC8}) pc::keyboard_send(b);
  run_for(pc::kSecond / 100);
  ASSERT_EQ(times.size(), 4u);
  // 1000000 units is the millisecond in the test's name.
  for (size_t i = 1; i < times.size(); ++i) EXPECT_EQ(times[i] - times[i - 1], 1000000u);
}

TEST_F(PlatformKeyboardTest, UnreadByteHoldsBackTheNext) {
  static int calls;
  calls = 0;
  dos_setvect(9, [] {
    ++calls;
    outp(0x20, 0x20);  // acknowledges the controller but never reads 0x60
  });
  pc::keyboard_send(0x1E);
  pc::keyboard_send(0x9E);
  run_for(pc::kSecond / 100);
  // The first byte is never read from 0x60, so the second byte raises no interrupt.
  EXPECT_EQ(calls, 1);
  // Bit 0 of the status port shows a byte still waiting.
  EXPECT_EQ(inp(0x64) & 1, 1);
  EXPECT_EQ(inp(0x60), 0x1E);
  run_for(pc::kSecond / 100);
  // Reading 0x60 above freed the controller, so the second byte now arrives.
  EXPECT_EQ(calls, 2);
  EXPECT_EQ(inp(0x60), 0x9E);
}

// ---------------------------------------------------------------- PIT

TEST_F(PlatformDeviceTest, PitTicksAtItsInputClockOverTheDivisor) {
  struct Case {
    uint16_t written;
    uint64_t ticks_per_10s;  // 1193182 * 10 / divisor, truncated
  } cases[] = {{0, 182}, {0x4000, 728}, {11932, 999}};
  for (const Case& c : cases) {
    // Command 0x34 selects counter 0, low byte then high byte, mode 2.
    outp(0x43, 0x34);
    outp(0x40, static_cast<uint8_t>(c.written));
    outp(0x40, static_cast<uint8_t>(c.written >> 8));
    EXPECT_EQ(pc::timer_divisor(), c.written ? c.written : 65536u);
    uint64_t before = pc::timer_ticks();
    run_for(10 * pc::kSecond);
    EXPECT_EQ(pc::timer_ticks() - before, c.ticks_per_10s) << c.written;
  }
}

TEST_F(PlatformDeviceTest, BiosTimerHandlerCountsTheTimeOfDay) {
  run_for(10 * pc::kSecond);
  // 182 is ten seconds of ticks at divisor 65536, as in the PIT test, so the BIOS handler adds one
  // for each tick.
  EXPECT_EQ(pc::bios_time_of_day(), 182u);
}

}  // namespace
