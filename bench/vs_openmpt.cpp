// Our module player against the reference player, module by module: the same
// module rendered for the same length, mono at 44.1 kHz, once through the
// whole Sound Blaster path (DSP and DMA models, the interrupt handler, the
// mixer, the module player, the host's output stage) and once through
// libopenmpt without interpolation (a filter of length 1, nearest sample, as
// our mixer plays). Loading is left out of both. bench/run prints the ratio
// of the two CPU times (the fastest of nine renders each); the target is ours
// at most a third of libopenmpt's.
//
// The modules: the game's own "morvek.it" and every .it file of the Debian
// package biniax2-data (MORVEK_BENCH_MODULES, a colon-separated list, replaces
// the list). MORVEK_BENCH_SECONDS sets the length (default 60).
#include <benchmark/benchmark.h>
#include <libopenmpt/libopenmpt.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "host/audio_out.h"
#include "music/frontend.h"
#include "music/loader.h"
#include "music/tracker.h"
#include "pc/pc.h"
#include "pc/sb16.h"

namespace {

constexpr int kRate = 44100;

double seconds() {
  const char* s = std::getenv("MORVEK_BENCH_SECONDS");
  double v = s ? std::atof(s) : 60;
  return v > 0 ? v : 60;
}

std::vector<std::string> modules() {
  std::vector<std::string> list;
  if (const char* env = std::getenv("MORVEK_BENCH_MODULES")) {
    std::string all = env;
    for (size_t at = 0; at <= all.size();) {
      size_t end = all.find(':', at);
      if (end == std::string::npos) end = all.size();
      if (end > at) list.push_back(all.substr(at, end - at));
      at = end + 1;
    }
    return list;
  }
  list.push_back(std::string(MORVEK_DATA_DIR) + "/morvek.it");
  std::vector<std::string> more;
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator("/usr/share/games/biniax2/music", ec))
    if (e.path().extension() == ".it") more.push_back(e.path().string());
  std::sort(more.begin(), more.end());
  list.insert(list.end(), more.begin(), more.end());
  return list;
}

using pc::VirtualClock;

// The host's output stage without a device: frames are made and dropped.
class NullSink : public audio_out::Sink {
 public:
  int rate() const override { return kRate; }
  void put(const int16_t* frames, size_t count) override {
    for (size_t i = 0; i < 2 * count; i += 64) sounding += frames[i] != 0;
  }
  uint64_t sounding = 0;  // one sample in 64 that is not silence: the path really played
};

// The game's card and split of voices, the module played from its start for
// the given length in virtual time, polled every 10 ms as a host does.
void BM_SoundBlaster(benchmark::State& state, const std::string& path) {
  const pc::Time length = static_cast<pc::Time>(seconds() * pc::kSecond);
  for (auto _ : state) {
    state.PauseTiming();
    pc::reset();  // the clock at 0 for every render
    VirtualClock clock;
    pc::set_host(&clock);
    sb16::Config card;  // A220 I5 D1 H5: the 16-bit channel, mono output
    sb16::install(card);
    NullSink sink;
    audio_out::open(&sink);
    Sound_CFG = SoundConfig{0x220, 1, 5, 5, CARD_SB16, WAVE_RAM_SIZE, 26, 18, kRate};
    Init_Card(26);
    Sound_CFG.music_channels = 18;
    const bool loaded = Load_IT(path.c_str()) == 1;
    if (loaded) Play(0);
    state.ResumeTiming();
    if (!loaded) {
      state.SkipWithError("module did not load");
    } else {
      while (clock.t < length) {
        clock.t = std::min(length, clock.t + 10'000'000);
        pc::poll();
      }
    }
    state.PauseTiming();
    state.counters["sounding"] = static_cast<double>(sink.sounding) * 64 / 2 / kRate;
    if (loaded) Stop();
    Deinit_Card();
    audio_out::close();
    sb16::remove();
    pc::set_host(nullptr);
    state.ResumeTiming();
    if (!loaded) break;
  }
}

void BM_Openmpt(benchmark::State& state, const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  const std::vector<char> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const size_t frames = static_cast<size_t>(seconds() * kRate);
  std::vector<int16_t> out(4096);
  for (auto _ : state) {
    size_t sounding = 0;
    state.PauseTiming();
    openmpt_module* mod = openmpt_module_create_from_memory2(file.data(), file.size(), nullptr, nullptr, nullptr,
                                                             nullptr, nullptr, nullptr, nullptr);
    if (!mod) {
      state.ResumeTiming();
      state.SkipWithError("libopenmpt did not load the module");
      break;
    }
    openmpt_module_set_repeat_count(mod, -1);  // as long as ours, whatever the song's length
    openmpt_module_set_render_param(mod, OPENMPT_MODULE_RENDER_INTERPOLATIONFILTER_LENGTH, 1);
    state.ResumeTiming();
    for (size_t done = 0; done < frames;) {
      const size_t want = std::min(out.size(), frames - done);
      const size_t got = openmpt_module_read_mono(mod, kRate, want, out.data());
      for (size_t i = 0; i < got; i += 64) sounding += out[i] != 0;
      if (got == 0) break;
      done += got;
    }
    state.PauseTiming();
    state.counters["sounding"] = static_cast<double>(sounding) * 64 / kRate;
    openmpt_module_destroy(mod);
    state.ResumeTiming();
  }
}

double fastest(const std::vector<double>& times) { return *std::min_element(times.begin(), times.end()); }

// One pair per module, ours first, named after the module's file.
const int kRegistered = [] {
  for (const std::string& path : modules()) {
    const std::string name = std::filesystem::path(path).filename().string();
    // Nine renders each, the fastest reported: on a busy or virtual machine
    // renders of a few milliseconds now and then take twice their time (the
    // processor taken away in the middle), for either player; the fastest is
    // what a render itself costs.
    benchmark::RegisterBenchmark(("sb/" + name).c_str(), BM_SoundBlaster, path)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(1)
        ->Repetitions(9)
        ->ComputeStatistics("min", fastest)
        ->ReportAggregatesOnly(true);
    benchmark::RegisterBenchmark(("openmpt/" + name).c_str(), BM_Openmpt, path)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(1)
        ->Repetitions(9)
        ->ComputeStatistics("min", fastest)
        ->ReportAggregatesOnly(true);
  }
  return 0;
}();

}  // namespace
