// The module player's costs: one tick of an 18-track module (it runs inside
// the sound card's interrupt) and loading a module at start-up.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <string>

#include "it/it_writer.h"
#include "music/frontend.h"
#include "music/loader.h"
#include "music/tracker.h"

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

void BM_TrackerTick18Tracks(benchmark::State& state) {
  cardless_engine();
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
  std::remove(path.c_str());
}
BENCHMARK(BM_TrackerTick18Tracks);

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
