#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <string>

#include "host/audio_out.h"
#include "it/it_writer.h"
#include "music/frontend.h"
#include "music/loader.h"
#include "music/tracker.h"
#include "pc/dma.h"
#include "pc/sb16.h"
#include "sound/smix.h"

namespace {

void no_tick() {}

// Mixing one block of 1536 samples with 26 live voices: the work of every
// Sound Blaster interrupt (without the tick).
void BM_MixBlock26Voices(benchmark::State& state) {
  static uint8_t store[WAVE_RAM_SIZE];
  uint8_t* saved = Wave_RAM;
  void (*saved_tick)() = mixer_tick;
  Wave_RAM = store;
  for (int i = 0; i < 65536; ++i) store[i] = static_cast<uint8_t>(100 * std::sin(i * 0.05));
  init_volume_table();
  mixer_tick = no_tick;
  SB_Gap = row_bytes = 1 << 30;
  for (int n = 0; n < 26; ++n) {
    // Steps from well below to well above the output rate; loops of both kinds.
    uint32_t step = 1500 + 350u * n;
    start_sound(n, 1000u * n, 1000u * n, 1000u * n + 3000, n % 2 ? 8 : 16, step, 180);
  }
  for (auto _ : state) {
    mix_voices();
    benchmark::DoNotOptimize(mixingblock);
  }
  free_volume_table();
  mixer_tick = saved_tick;
  SB_Gap = 0;
  Wave_RAM = saved;
}
BENCHMARK(BM_MixBlock26Voices)->Unit(benchmark::kMicrosecond);

using pc::VirtualClock;

class NullSink : public audio_out::Sink {
 public:
  int rate() const override { return 44100; }
  void put(const int16_t*, size_t) override {}
};

// A busy module made by code: 18 tracks, a note on every track every row.
std::string busy_module() {
  it::Module m;
  it::Sample s;
  s.loop = true;
  s.loop_begin = 0;
  s.loop_end = 2000;
  s.c5speed = 22050;
  for (int i = 0; i < 2000; ++i) s.data.push_back(static_cast<int8_t>(90 * std::sin(i * 2 * M_PI / 50)));
  m.samples.push_back(s);
  it::Instrument ins;
  ins.map_all(1);
  m.instruments.push_back(ins);
  it::Pattern p(64, 18);
  for (int r = 0; r < 64; ++r)
    for (int t = 0; t < 18; ++t) p.at(r, t) = {static_cast<uint8_t>(40 + (r + 3 * t) % 36), 1, 40, it::fx('H'), 0x44};
  m.patterns.push_back(p);
  m.orders = {0};
  std::string path = "/tmp/morvek_bench_busy.it";
  std::string error;
  it::save_module(m, path, &error);
  return path;
}

// One second of sound through the whole Sound Blaster path: the DSP and DMA
// models, the interrupt handler, the mixer, the module player's ticks and the
// sound output, polled every 10 ms as a host does.
void BM_SoundBlasterPathOneSecond(benchmark::State& state) {
  VirtualClock clock;
  clock.t = pc::now();
  pc::set_host(&clock);
  sb16::Config card;  // A220 I5 D1 H5: 16-bit output
  sb16::install(card);
  NullSink sink;
  audio_out::open(&sink);
  Sound_CFG = SoundConfig{0x220, 1, 5, 5, CARD_SB16, WAVE_RAM_SIZE, 32, 24, 44100};
  Init_Card(26);
  Sound_CFG.music_channels = 18;
  Load_IT(busy_module().c_str());
  Play(0);
  for (auto _ : state) {
    pc::Time end = clock.t + pc::kSecond;
    while (clock.t < end) {
      clock.t += 10'000'000;
      pc::poll();
    }
  }
  Stop();
  Deinit_Card();
  audio_out::close();
  sb16::remove();
  pc::set_host(nullptr);
}
BENCHMARK(BM_SoundBlasterPathOneSecond)->Unit(benchmark::kMillisecond);

}  // namespace
