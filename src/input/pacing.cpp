#include "input/pacing.h"

int32_t VLBPasses = 0;
int32_t dwTimerAccum = 0;
isr_t lpfnBIOSTimerHandler = nullptr;

namespace {
constexpr int kTimerVector = 8;
constexpr uint16_t kPitChannel0 = 0x40;
constexpr uint16_t kPitCommand = 0x43;
constexpr uint8_t kChannel0RateGenerator = 0x34;  // channel 0, low/high byte, mode 2, binary
constexpr uint16_t kPicCommand = 0x20;
constexpr uint8_t kEndOfInterrupt = 0x20;
constexpr int32_t kTickPhase = 0x4000;
constexpr int32_t kPassOn = 0x10000;

void program_pit(uint16_t divisor) {
  outp(kPitCommand, kChannel0RateGenerator);
  outp(kPitChannel0, static_cast<uint8_t>(divisor & 0xFF));
  outp(kPitChannel0, static_cast<uint8_t>(divisor >> 8));
}
}  // namespace

void InitTimerHandler() {
  // Installed at every title screen but removed only at shutdown: a second
  // installation must not take our own handler for the one to pass ticks to.
  isr_t current = dos_getvect(kTimerVector);
  if (current != TimerHandler) {
    lpfnBIOSTimerHandler = current;
    dos_setvect(kTimerVector, TimerHandler);
  }
  program_pit(0x4000);
}

void DoneTimerHandler() {
  program_pit(0);  // 65536: the usual 18.2 ticks a second
  if (dos_getvect(kTimerVector) == TimerHandler) dos_setvect(kTimerVector, lpfnBIOSTimerHandler);
}

void TimerHandler() {
  dwTimerAccum += kTickPhase;
  if (dwTimerAccum >= kPassOn) {
    dwTimerAccum -= kPassOn;
    if (lpfnBIOSTimerHandler) {
      lpfnBIOSTimerHandler();  // acknowledges the controller itself
    } else {
      outp(kPicCommand, kEndOfInterrupt);
    }
  } else {
    outp(kPicCommand, kEndOfInterrupt);
  }
  ++VLBPasses;
}
