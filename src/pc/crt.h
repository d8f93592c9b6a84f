// The run-time library pieces whose results must be the same on every
// machine: the pseudo-random generator (15-bit values with the classic
// srand/rand semantics, shared by the game and the module player) and the
// processor clock, which reads the machine's clock so that a headless run is
// repeatable to the byte.
#pragma once

#include <cstdint>

constexpr int CRT_RAND_MAX = 0x7FFF;
constexpr long CRT_CLOCKS_PER_SEC = 1000;

void crt_srand(unsigned seed);
int crt_rand();  // 0 .. CRT_RAND_MAX
// Draws `count` values into `values`: what `count` calls of crt_rand() give,
// in order. The plain form calls it; the other works out four at a time.
void crt_rand_draw(int* values, int count);
void crt_rand_draw_plain(int* values, int count);
// The next `count` values crt_rand() will give, without drawing them.
void crt_rand_ahead(int* values, int count);
// Milliseconds of machine time since power-on, plus the host's seed offset.
long crt_clock();
// Added to every crt_clock() value: the host's --seed option, so that a
// headless run can start the game's levels from another random sequence.
void crt_set_clock_offset(long offset);
// Recorded sessions: the clock values of a recording given back on replay
// (each queued value is what the next crt_clock() call returns, in order),
// and a watcher told of every value crt_clock() returns (nullptr: none).
void crt_queue_clock(long value);
void crt_watch_clock(void (*watcher)(long value));
