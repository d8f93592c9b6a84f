// The VGA adapter of the software PC: the video BIOS mode set (int 0x10,
// function 0, modes 0x13 and 3), the DAC colour table (write index 0x3C8,
// read index 0x3C7, data 0x3C9; 6-bit components, the index moving on after
// every third component), input status register 1 (0x3DA, bit 3 set during the
// vertical retrace) and video memory at linear address 0xA0000.
//
// The adapter scans out 70.086 frames a second of machine time. At the start
// of every vertical retrace it hands the frame that was just scanned out
// (video memory and the DAC) to the frame sink, which is how a host shows it.
//
// Reading 0x3DA lets time move (pc::idle()), so a program spinning on the
// retrace bit waits in the host instead of burning the processor, and a
// headless run moves its virtual clock straight to the next change of the bit.
#pragma once

#include <cstdint>

#include "pc/pc.h"

namespace pc {

// Frame timing: retrace k starts at k * kFramePeriod (rounded down to whole
// nanoseconds) and lasts kRetraceLength, the vertical blanking part of the
// 449 lines of a 320x200 frame.
constexpr double kFrameRate = 70.086;
Time retrace_start(uint64_t k);
constexpr Time kFramePeriod = 14268184;  // ns, 1 s / 70.086 rounded down
constexpr Time kRetraceLength = kFramePeriod * 45 / 449;

constexpr int kScreenWidth = 320;
constexpr int kScreenHeight = 200;

// Frames go to the host's frame sink (pc/host.h).

// Puts the adapter in its power-on state (text mode 3, DAC black, retrace
// count 0), maps its ports, installs the int 0x10 service and attaches it to
// the machine's clock. Called by pc::power_on().
void display_power_on();

// Views for hosts and tests.
int display_mode();
const uint8_t* display_dac();        // 768 bytes, 6-bit values
uint64_t display_retraces();         // retraces started since power-on
bool display_in_retrace();           // bit 3 of 0x3DA at the current time

}  // namespace pc
