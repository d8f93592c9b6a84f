// The system timer of the software PC: channel 0 of the 8253/8254 PIT
// (mode/command port 0x43, data port 0x40) raising IRQ 0 at 1193182 / divisor
// times a second of machine time (divisor 0 meaning 65536), and the BIOS
// timer handler on interrupt 8 that counts the time of day.
//
// A new divisor takes effect when both of its bytes have been written after a
// command word: the count restarts, the first tick following one full period
// later. Only channel 0 drives anything; channels 1 and 2 accept their
// commands and do nothing.
#pragma once

#include <cstdint>

#include "pc/pc.h"

namespace pc {

constexpr uint32_t kPitClock = 1193182;  // Hz

// Divisor channel 0 counts with now (1..65536).
uint32_t timer_divisor();
// Ticks (IRQ 0 requests) since power-on.
uint64_t timer_ticks();
// The time of day the BIOS handler keeps (ticks since midnight, at 0x46C in
// the BIOS data area, wrapping after 0x1800B0 as the BIOS's does).
uint32_t bios_time_of_day();

// The BIOS timer handler (what vector 8 holds at power-on).
void bios_timer_handler();

// Divisor 65536, count restarted, time of day 0; maps the ports, attaches the
// PIT to the clock and installs the BIOS handler in vector 8. Called by
// pc::power_on().
void timer_power_on();

}  // namespace pc
