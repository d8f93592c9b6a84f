#include <benchmark/benchmark.h>

#include "platform/pc.h"

// The cost of a poll with nothing due: every wait of the game passes through it.
static void BM_PollNothingDue(benchmark::State& state) {
  for (auto _ : state) pc::poll();
}
BENCHMARK(BM_PollNothingDue);
