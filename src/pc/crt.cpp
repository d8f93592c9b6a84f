/*
 * Provides a pseudo-random generator and a clock. One 32-bit linear congruential state feeds
 * crt_rand and the bulk draws, each returning bits 16..30 of the new state, so the plain and
 * four-lane draws give the same sequence. The clock is the platform time plus an offset unless a
 * queued value takes its place, and each result goes to the watcher if one is set.
 */
#include "pc/crt.h"

#include <deque>

#include "pc/pc.h"

namespace {
uint32_t g_rand_state = 1;
long g_clock_offset = 0;
std::deque<long> g_queued_clock;
void (*g_clock_watcher)(long) = nullptr;
}  // namespace

void crt_srand(unsigned seed) { g_rand_state = seed; }

namespace {
int next_rand(uint32_t& state) {
  state = state * 1103515245u + 12345u;
  return static_cast<int>((state >> 16) & 0x7FFF);
}
}  // namespace

int crt_rand() { return next_rand(g_rand_state); }

void crt_rand_draw_plain(int* values, int count) {
  for (int i = 0; i < count; ++i) values[i] = next_rand(g_rand_state);
}

// Four streams, each stepping four places at once (the step applied four
// times is again a multiply and an add, modulo 2^32), so that four values
// are worked out side by side instead of one waiting on the last.
void crt_rand_draw(int* values, int count) {
  constexpr uint32_t kMul = 1103515245u, kAdd = 12345u;
  constexpr uint32_t kMul4 = kMul * kMul * kMul * kMul;
  // Four steps of s*kMul+kAdd give s*kMul^4 + kAdd*(kMul^3+kMul^2+kMul+1), all wrapping modulo
  // 2^32 as the single step does.
  constexpr uint32_t kAdd4 = kAdd * (kMul * kMul * kMul + kMul * kMul + kMul + 1u);
  uint32_t state = g_rand_state;
  int i = 0;
  if (count >= 4) {
    uint32_t s0 = state * kMul + kAdd;
    uint32_t s1 = s0 * kMul + kAdd, s2 = s1 * kMul + kAdd, s3 = s2 * kMul + kAdd;
    for (; i + 4 <= count; i += 4) {
      values[i] = static_cast<int>((s0 >> 16) & 0x7FFF);
      values[i + 1] = static_cast<int>((s1 >> 16) & 0x7FFF);
      values[i + 2] = static_cast<int>((s2 >> 16) & 0x7FFF);
      values[i + 3] = static_cast<int>((s3 >> 16) & 0x7FFF);
      // s3 made the last value of this group, so the tail loop and g_rand_state go on from it.
      state = s3;
      s0 = s0 * kMul4 + kAdd4;
      s1 = s1 * kMul4 + kAdd4;
      s2 = s2 * kMul4 + kAdd4;
      s3 = s3 * kMul4 + kAdd4;
    }
  }
  for (; i < count; ++i) values[i] = next_rand(state);
  g_rand_state = state;
}

// Fills in the values the next crt_rand calls would return, but leaves g_rand_state unchanged.
void crt_rand_ahead(int* values, int count) {
  uint32_t state = g_rand_state;
  for (int i = 0; i < count; ++i) values[i] = next_rand(state);
}

long crt_clock() {
  long value = static_cast<long>(pc::now() / 1000000u) + g_clock_offset;
  if (!g_queued_clock.empty()) {
    value = g_queued_clock.front();
    g_queued_clock.pop_front();
  }
  if (g_clock_watcher) g_clock_watcher(value);
  return value;
}

void crt_queue_clock(long value) { g_queued_clock.push_back(value); }

void crt_watch_clock(void (*watcher)(long)) { g_clock_watcher = watcher; }

void crt_set_clock_offset(long offset) { g_clock_offset = offset; }
