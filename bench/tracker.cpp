// The module player's costs: one tick of an 18-track module (it runs inside
// the sound card's interrupt), alone and with each card's driver, its mean
// and its worst; and loading a module at start-up.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "it/it_writer.h"
#include "music/frontend.h"
#include "music/loader.h"
#include "music/tracker.h"
#include "pc/gf1.h"
#include "pc/pc.h"
#include "pc/sb16.h"
#include "sound/card.h"

namespace {

void cardless_engine() {
  Sound_CFG = SoundConfig{};
  Init_Card(26);
  Sound_CFG.music_channels = 18;
}

// 18 tracks busy on every row: notes with envelopes and new-note actions,
// and effects that work on every tick.
it::Module busy_module() {
  it::Module m;
  it::Sample s;
  for (int i = 0; i < 4000; ++i) s.data.push_back(static_cast<int8_t>(i * 7));
  s.loop = true;
  s.loop_end = 4000;
  m.samples = {s};
  it::Instrument in;
  in.map_all(1);
  in.nna = it::NewNoteAction::Fade;
  in.fadeout = 8;
  in.random_volume = 10;
  in.volume_envelope.enabled = true;
  in.volume_envelope.nodes = {{64, 0}, {48, 10}, {32, 40}, {0, 200}};
  m.instruments = {in};
  it::Pattern p(64, 18);
  const char effects[] = "DEFGHJKLNQRW";
  for (int row = 0; row < 64; ++row) {
    for (int t = 0; t < 18; ++t) {
      it::Cell& c = p.at(row, t);
      c.effect = it::fx(effects[(row + t) % 12]);
      c.param = 0x12;
      if ((row + t) % 4 == 0) {
        c.note = static_cast<uint8_t>(48 + (row * 5 + t) % 24);
        c.instrument = 1;
      }
    }
  }
  m.patterns = {p};
  m.orders = {0};
  return m;
}

std::string write_temp(const it::Module& m) {
  std::string path = "/tmp/bench_tracker_busy_" + std::to_string(getpid()) + ".it";
  std::string error;
  it::save_module(m, path, &error);
  return path;
}

// The card behind the player: none (the player's own work alone), the Sound
// Blaster 16 (the driver sets the software mixer's voices) or the
// UltraSound (the driver programs the GF1's voices through its ports).
enum class Card { kNone, kSb16, kGus };

pc::VirtualClock g_clock;

bool engine_on(Card card) {
  pc::reset();
  g_clock.t = 0;
  pc::set_host(&g_clock);
  Sound_CFG = SoundConfig{};
  if (card == Card::kSb16) {
    sb16::install(sb16::Config{});
    Sound_CFG = SoundConfig{0x220, 1, 5, 5, CARD_SB16, WAVE_RAM_SIZE, 26, 18, 44100};
  } else if (card == Card::kGus) {
    gf1::Config cfg;
    gf1::install(cfg);
    Sound_CFG = SoundConfig{cfg.port, cfg.dma, cfg.irq, 0, CARD_GUS, static_cast<int32_t>(cfg.memory), 26, 18, 44100};
  }
  const int result = Init_Card(26);
  Sound_CFG.music_channels = 18;
  return card == Card::kNone || result == 0;
}

void engine_off(Card card) {
  Stop();
  Deinit_Card();
  if (card == Card::kSb16) sb16::remove();
  if (card == Card::kGus) gf1::remove();
  pc::set_host(nullptr);
}

// The slowest tick of the song's first kTicks, each tick's time the fastest
// of kPasses plays from the start: a tick that the machine's other load
// held up in one pass is not taken for a slow tick.
double worst_tick_ns() {
  constexpr int kTicks = 1024, kPasses = 15;
  std::vector<double> fastest(kTicks, 1e18);
  for (int pass = 0; pass < kPasses; ++pass) {
    Stop();
    Play(0);
    for (int t = 0; t < kTicks; ++t) {
      const auto begin = std::chrono::steady_clock::now();
      Tracker();
      benchmark::ClobberMemory();
      const double ns = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - begin).count();
      fastest[t] = std::min(fastest[t], ns);
    }
  }
  return *std::max_element(fastest.begin(), fastest.end());
}

// One Tracker() tick, the mean (the benchmark's time) and the worst (the
// counter "worst_ns"). The driver's part is the time with a card less the
// time without one.
void BM_TrackerTick18Tracks(benchmark::State& state, Card card) {
  if (!engine_on(card)) {
    state.SkipWithError("the card did not come up");
    return;
  }
  const std::string path = write_temp(busy_module());
  if (Load_IT(path.c_str()) != 1) {
    state.SkipWithError("module did not load");
    return;
  }
  Play(0);
  for (auto _ : state) {
    Tracker();
    benchmark::ClobberMemory();
  }
  state.counters["worst_ns"] = worst_tick_ns();
  engine_off(card);
  std::remove(path.c_str());
}
BENCHMARK_CAPTURE(BM_TrackerTick18Tracks, none, Card::kNone);
BENCHMARK_CAPTURE(BM_TrackerTick18Tracks, sb16, Card::kSb16);
BENCHMARK_CAPTURE(BM_TrackerTick18Tracks, gus, Card::kGus);

void BM_LoadModule(benchmark::State& state) {
  cardless_engine();
  std::string path = std::string(MORVEK_DATA_DIR) + "/morvek.it";
  if (FILE* f = std::fopen(path.c_str(), "rb")) {
    std::fclose(f);
  } else {
    path = write_temp(busy_module());  // before the build has made the music
  }
  state.SetLabel(path);
  for (auto _ : state) {
    if (Load_IT(path.c_str()) != 1) {
      state.SkipWithError("module did not load");
      return;
    }
  }
}
BENCHMARK(BM_LoadModule)->Unit(benchmark::kMillisecond);

}  // namespace
