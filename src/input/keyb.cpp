#include "input/keyb.h"

#include <cstring>

int32_t kbdtable[128];
int32_t ct2;
uint8_t ct1;
isr_t Old_Isr = nullptr;

namespace {
constexpr int kKeyboardVector = 9;
constexpr uint16_t kKeyboardData = 0x60;
constexpr uint16_t kSystemControl = 0x61;
constexpr uint16_t kPicCommand = 0x20;
constexpr uint8_t kEndOfInterrupt = 0x20;
}  // namespace

void installlowisr() {
  // Saving our own handler would lose the BIOS's for good: keep the one
  // saved before if pkbd_int is already in place.
  isr_t current = dos_getvect(kKeyboardVector);
  if (current != pkbd_int) Old_Isr = current;
  setrawisr();
}

void setrawisr() {
  dos_setvect(kKeyboardVector, pkbd_int);
  std::memset(kbdtable, 0, sizeof kbdtable);
}

void setbiosisr() {
  if (Old_Isr) dos_setvect(kKeyboardVector, Old_Isr);
}

void pkbd_int() {
  enable();
  ct2 = inp(kKeyboardData);
  // Acknowledge the byte to the keyboard: pulse bit 7 of the system control
  // port, leaving bit 1 set.
  ct1 = static_cast<uint8_t>(inp(kSystemControl) | 0x82);
  outp(kSystemControl, ct1);
  ct1 &= 0x7F;
  outp(kSystemControl, ct1);
  outp(kPicCommand, kEndOfInterrupt);
  // Prefixes (0xE0, 0xE1) count as break codes of entries no key uses, so a
  // grey key sets the same entry as its keypad twin.
  if (ct2 >= 0x80) {
    kbdtable[ct2 - 0x80] = 0;
  } else {
    kbdtable[ct2] = 1;
  }
}
