// The game's keyboard handler: while installed it owns interrupt 9, reads
// every scan code from the keyboard controller and keeps one flag per key in
// kbdtable, which the game polls once per frame. The BIOS handler is put back
// whenever the game wants typed characters (getch/kbhit).
#pragma once

#include <cstdint>

#include "pc/pc.h"

// 1 while the key with that scan code (set 1, make code) is held, else 0.
extern int32_t kbdtable[128];
// The last byte received from the keyboard.
extern int32_t ct2;
// Scratch of the handler: the last value read from a port.
extern uint8_t ct1;
// The vector 9 handler found by installlowisr.
extern isr_t Old_Isr;

// Saves the current vector 9 handler in Old_Isr, then setrawisr(). Called
// again while pkbd_int is installed it keeps the handler saved before.
void installlowisr();
// Installs pkbd_int in vector 9 and clears kbdtable.
void setrawisr();
// Puts Old_Isr back in vector 9.
void setbiosisr();
// The interrupt handler: one call per byte from the keyboard.
void pkbd_int();
