/*
 * A seeded linear congruential rand and a clock read from machine time plus a settable offset.
 */
#include "platform/crt.h"

#include "platform/pc.h"

namespace {
uint32_t g_rand_state = 1;
long g_clock_offset = 0;
}  // namespace

void crt_srand(unsigned seed) { g_rand_state = seed; }

int crt_rand() {
  g_rand_state = g_rand_state * 1103515245u + 12345u;
  // Gives bits 16 to 30 of the state: 0 to 32767.
  return static_cast<int>((g_rand_state >> 16) & 0x7FFF);
}

long crt_clock() { return static_cast<long>(pc::now() / 1000000u) + g_clock_offset; }

void crt_set_clock_offset(long offset) { g_clock_offset = offset; }
