// How steadily this machine runs a thread, for reading the window's sound
// figures: a thread that never sleeps sees the gaps when the processor was
// taken from it (by other programs, or by the host of a virtual machine),
// and a thread that sleeps 1.5 ms at a time sees how late it wakes. The
// window's sound can only ride over pauses shorter than its ring's reserve.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

double ms_between(Clock::time_point a, Clock::time_point b) {
  return std::chrono::duration<double, std::milli>(b - a).count();
}

void BM_SpinningThreadPauses(benchmark::State& state) {
  for (auto _ : state) {
    double worst = 0, lost = 0;
    int over10 = 0;
    const Clock::time_point start = Clock::now(), end = start + std::chrono::seconds(10);
    for (Clock::time_point last = start; last < end;) {
      const Clock::time_point now = Clock::now();
      const double gap = ms_between(last, now);
      if (gap > 1) lost += gap;
      over10 += gap > 10;
      worst = std::max(worst, gap);
      last = now;
    }
    state.counters["worst_ms"] = worst;
    state.counters["over_10ms"] = over10;
    state.counters["lost_pct"] = lost / 100;  // of 10 000 ms
  }
}
BENCHMARK(BM_SpinningThreadPauses)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_SleepOvershoot(benchmark::State& state) {
  for (auto _ : state) {
    double worst = 0;
    int over10 = 0;
    const Clock::time_point end = Clock::now() + std::chrono::seconds(10);
    while (Clock::now() < end) {
      const Clock::time_point before = Clock::now();
      std::this_thread::sleep_for(std::chrono::microseconds(1500));
      const double late = ms_between(before, Clock::now()) - 1.5;
      over10 += late > 10;
      worst = std::max(worst, late);
    }
    state.counters["worst_ms"] = worst;
    state.counters["over_10ms"] = over10;
  }
}
BENCHMARK(BM_SleepOvershoot)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
