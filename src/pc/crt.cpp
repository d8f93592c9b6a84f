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
