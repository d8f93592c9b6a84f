// The cost of composing a frame of play: the ground window, then 128 sprite
// frames drawn over it (the man and a full horde, half of them at the
// screen's edges), and of stamping a corpse into the ground.
#include <benchmark/benchmark.h>

#include <vector>

#include "graphics/draw.h"
#include "graphics/graphics.h"

namespace {

struct Buffers {
  std::vector<uint8_t> virt = std::vector<uint8_t>(65536, 0);
  std::vector<uint8_t> ground = std::vector<uint8_t>(256000, 7);
  std::vector<uint8_t> frame = std::vector<uint8_t>(1600, 0);
  Buffers() {
    Virtual = virt.data();
    Background = ground.data();
    // A figure in the middle of the frame, transparent around it.
    for (int v = 5; v < 35; ++v)
      for (int u = 10; u < 30; ++u) frame[v * 40 + u] = static_cast<uint8_t>(u + v);
  }
};

void BM_ComposeFrame(benchmark::State& state) {
  Buffers b;
  for (auto _ : state) {
    BackgroundWindow(320, 200);
    for (int i = 0; i < 128; ++i) Blit(b.frame.data(), (i * 37) % 360 - 30, (i * 53) % 240 - 30);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_ComposeFrame);

void BM_StampCorpse(benchmark::State& state) {
  Buffers b;
  int i = 0;
  for (auto _ : state) {
    BlitBG(b.frame.data(), (i * 37) % 600, (i * 53) % 360);
    ++i;
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_StampCorpse);

}  // namespace
