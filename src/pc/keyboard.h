// The keyboard of the software PC: the keyboard controller (data port 0x60,
// status port 0x64, system control port 0x61), the BIOS keyboard handler on
// interrupt 9 with its type-ahead buffer, and the console reads getch/kbhit.
//
// The host sends the bytes a PC keyboard sends: scan code set 1, make code on
// press (and again on every typematic repeat), make | 0x80 on release, the
// grey keys (arrows, Home, End, Page Up/Down, Insert, Delete, right Ctrl,
// right Alt, keypad Enter and /) prefixed with 0xE0. The controller hands them
// to the program one byte at a time: each byte waits in port 0x60 until it has
// been read, raises IRQ 1, and the next follows no sooner than a millisecond
// later, as a keyboard's serial line would have it.
//
// The BIOS handler (installed in vector 9 at power-on) reads the byte,
// acknowledges it, keeps the shift states and turns presses into entries of
// the type-ahead buffer: character code and scan code, character 0 for keys
// without a character (arrows, function keys, Alt combinations). Num Lock is
// off at power-on; while it is on, the keypad's keys type digits and the
// point (Shift held turns them back into cursor keys), with their own scan
// codes.
#pragma once

#include <cstdint>

namespace pc {

// Queues bytes from the keyboard (host side). Bytes beyond the queue's room
// (256) are dropped, as a keyboard's own buffer would drop them.
void keyboard_send(uint8_t byte);
// True while bytes sent have not all been read from port 0x60 yet.
bool keyboard_busy();

// Resets the controller and the BIOS keyboard state (empty buffer, no shift
// held), maps the ports, attaches the controller to the clock and installs
// the BIOS handler in vector 9. Called by pc::power_on().
void keyboard_power_on();

// The BIOS keyboard handler (what vector 9 holds at power-on).
void bios_keyboard_handler();

// The key (set 1 scan code) that types character `c` on the US layout, and
// whether Shift is needed; false when no key types it.
bool key_for_character(char c, uint8_t& scan, bool& shift);

}  // namespace pc

// Console input without echo (DOS function 8): the next character from the
// type-ahead buffer, waiting for one if none is there. A key without a
// character gives 0 and then, at the next call, its scan code. The keys come
// only through the BIOS handler: while another handler owns vector 9 and does
// not pass bytes on, nothing arrives here.
int getch();
// Key waiting test (DOS function 0x0B): nonzero when getch() would not wait.
// When nothing is waiting it lets time move, so a loop on it does not spin.
int kbhit();
