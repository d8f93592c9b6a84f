#include <benchmark/benchmark.h>

#include "pc/machine.h"
#include "pc/pc.h"

// The cost of a poll with nothing due: every wait of the game passes through
// it. The bare machine, and the switched-on PC with its devices attached.
static void BM_PollNothingDue(benchmark::State& state) {
  pc::reset();
  for (auto _ : state) pc::poll();
}
BENCHMARK(BM_PollNothingDue);

static void BM_PollNothingDuePoweredOn(benchmark::State& state) {
  pc::power_on();
  for (auto _ : state) pc::poll();
}
BENCHMARK(BM_PollNothingDuePoweredOn);
