#include <benchmark/benchmark.h>

#include <vector>

#include "pc/gf1.h"
#include "pc/pc.h"
#include "pc/ultra.h"

// One second of output of the game's 26 voices, all sounding: looped samples
// at different rates and balances, a few of them ramping their volume.
static void BM_Gf1OneSecond26Voices(benchmark::State& state) {
  pc::reset();
  gf1::Config cfg;
  gf1::install(cfg);
  UltraConfig set{cfg.port, 1, 1, 5, 5};
  UltraOpen(&set, 26);
  for (uint32_t i = 0; i < 65536; ++i) {
    UltraPokeData(cfg.port, i, static_cast<uint8_t>((i * 37) ^ (i >> 5)));
  }
  for (int v = 0; v < 26; ++v) {
    uint32_t base = static_cast<uint32_t>(v) * 2048;
    UltraSetFrequency(v, 8000 + v * 1500);
    UltraSetBalance(v, v % 16);
    UltraSetVolume(v, 0xE00 + v * 8);
    UltraStartVoice(v, base, base + 512, base + 2000, v % 3 == 0 ? ULTRA_LOOP | ULTRA_BIDIR : ULTRA_LOOP);
  }
  gf1::Card* card = gf1::card();
  const size_t frames = static_cast<size_t>(card->output_rate());
  std::vector<int16_t> out(2 * frames);
  int ramp = 0;
  for (auto _ : state) {
    // Every tick's worth of frames (about 10 ms) some voices ramp, as the
    // driver does at every tick.
    for (size_t done = 0; done < frames; done += 240) {
      for (int v = ramp % 4; v < 26; v += 4) UltraRampVolume(v, UltraReadVolume(v), 0xC00 + (ramp & 0x3FF), 20, 0);
      ++ramp;
      card->render(out.data() + 2 * done, std::min<size_t>(240, frames - done));
    }
    benchmark::DoNotOptimize(out.data());
  }
  UltraClose();
  gf1::remove();
}
BENCHMARK(BM_Gf1OneSecond26Voices)->Unit(benchmark::kMillisecond);
