// The sped-up system timer and the frame pacing it offers: TimerHandler owns
// interrupt 8 with the PIT at four times its usual rate (divisor 16384, about
// 72.8 ticks a second), counts VLBPasses for the frame loop and passes every
// fourth tick on to the handler found at installation, so the time of day
// keeps its pace.
#pragma once

#include <cstdint>

#include "pc/pc.h"

// Ticks since the frame loop last cleared it. A loop that waits for it to
// grow calls pc::idle() in its body: time moves only while the program waits.
extern int32_t VLBPasses;
// Phase accumulator: +16384 per tick, a tick passed on at each 65536.
extern int32_t dwTimerAccum;
// The vector 8 handler found at the first installation.
extern isr_t lpfnBIOSTimerHandler;

// Installs TimerHandler and programs the PIT for divisor 16384. Called again
// while installed it keeps the handler saved the first time.
void InitTimerHandler();
// PIT back to divisor 65536, the saved handler back in vector 8.
void DoneTimerHandler();
// The interrupt handler.
void TimerHandler();
