/*
 * Allocates and frees conventional-memory blocks through DPMI interrupt 0x31 and turns pointers
 * into linear addresses.
 */
#include "sound/lowmem.h"

#include "pc/pc.h"

void* low_malloc(uint32_t size, uint16_t* selector) {
  REGS r{};
  r.w.ax = 0x0100;
  // Always one paragraph more than size / 16: size 32 asks for 3 paragraphs (48 bytes).
  r.w.bx = static_cast<uint16_t>(size / 16 + 1);
  int386(0x31, &r, &r);
  // A set carry flag means failure; *selector is then left unwritten.
  if (r.x.cflag) return nullptr;
  *selector = r.w.dx;
  return pc::linear(static_cast<uint32_t>(r.w.ax) * 16);  // real-mode segment * 16
}

void low_free(uint16_t selector) {
  REGS r{};
  r.w.ax = 0x0101;
  r.w.dx = selector;
  int386(0x31, &r, &r);
}

uint32_t linear_addr(const void* pointer) { return pc::linear_of(pointer); }
