// Our module player against the reference player, module by module: the same
// module rendered for the same length at the host's 44.1 kHz, through each of
// the game's three card paths (the machine's card models, the interrupt
// handlers, the mixer or the GF1, the module player, the host's output
// stage), and through libopenmpt, mono, without interpolation (a filter of
// length 1, nearest sample, as our mixer plays). Loading is left out of all.
// bench/run prints each path's CPU time against libopenmpt's (the fastest
// round of each) and marks a render that came out silent or short.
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
#include "pc/gf1.h"
#include "pc/pc.h"
#include "pc/sb16.h"
#include "sound/card.h"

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
    for (size_t i = frames_ % 32; i < count; i += 32) sounding += frames[2 * i] != 0 || frames[2 * i + 1] != 0;
    frames_ += count;
    this->frames += count;
  }
  uint64_t frames = 0;
  uint64_t sounding = 0;  // frames (one in 32 looked at) that are not silence: the path really played

 private:
  uint64_t frames_ = 0;
};

// The three ways the game's music reaches the host: the Sound Blaster 16
// (16-bit DMA, DSP 4.05), the 8-bit Sound Blaster (DSP 3.02, no 16-bit
// channel: the mixer's sums go out through the clip table) and the
// UltraSound (the GF1 plays the module's samples itself).
enum class Path { kSb16, kSb8, kGus };

// Puts the path's card into the machine and fills the sound configuration
// as the game's start-up does; false when the card did not come up.
bool install_card(Path path) {
  if (path == Path::kGus) {
    gf1::Config card;  // 240,1,1,5,5 with 1 MiB
    if (!gf1::install(card)) return false;
    Sound_CFG = SoundConfig{card.port, card.dma, card.irq, 0, CARD_GUS, static_cast<int32_t>(card.memory), 26, 18, kRate};
    return true;
  }
  sb16::Config card;  // A220 I5 D1 H5: the 16-bit channel, mono output
  if (path == Path::kSb8) card.dma16 = 0;  // A220 I5 D1: DSP 3.02, 8-bit
  sb16::install(card);
  Sound_CFG = SoundConfig{0x220, 1, 5, path == Path::kSb8 ? 0 : 5, path == Path::kSb8 ? CARD_SB : CARD_SB16,
                          WAVE_RAM_SIZE, 26, 18, kRate};
  return true;
}

void remove_card(Path path) {
  if (path == Path::kGus) {
    gf1::remove();
  } else {
    sb16::remove();
  }
}

// The game's card and split of voices, the module played from its start for
// the given length in virtual time, polled every 10 ms as a host does.
// Counters: "seconds", the sound the host got; "sounding", the part of it
// that was not silence (one frame in 32 looked at).
void BM_Card(benchmark::State& state, const std::string& path, Path which) {
  const pc::Time length = static_cast<pc::Time>(seconds() * pc::kSecond);
  for (auto _ : state) {
    state.PauseTiming();
    pc::reset();  // the clock at 0 for every render
    VirtualClock clock;
    pc::set_host(&clock);
    NullSink sink;
    audio_out::open(&sink);
    const bool card = install_card(which);
    const bool ready = card && Init_Card(26) == 0;
    Sound_CFG.music_channels = 18;
    const bool loaded = ready && Load_IT(path.c_str()) == 1;
    const auto take_down = [&] {
      if (loaded) Stop();
      Deinit_Card();
      audio_out::close();  // hands over the last frames
      if (card) remove_card(which);
      pc::set_host(nullptr);
    };
    if (!loaded) {
      // No error of the library's: its CSV output would leave out this
      // row's counters and stop. No sound at all fails the row in bench/run.
      take_down();
      state.counters["seconds"] = state.counters["sounding"] = 0;
      state.SetLabel(ready ? "module did not load" : "the card did not come up");
      state.ResumeTiming();
      continue;
    }
    Play(0);
    state.ResumeTiming();
    while (clock.t < length) {
      clock.t = std::min(length, clock.t + 10'000'000);
      pc::poll();
    }
    state.PauseTiming();
    take_down();
    state.counters["seconds"] = static_cast<double>(sink.frames) / kRate;
    state.counters["sounding"] = static_cast<double>(sink.sounding) * 32 / kRate;
    state.ResumeTiming();
  }
}

void BM_Openmpt(benchmark::State& state, const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  const std::vector<char> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const size_t frames = static_cast<size_t>(seconds() * kRate);
  std::vector<int16_t> out(4096);
  for (auto _ : state) {
    size_t sounding = 0, done = 0;
    state.PauseTiming();
    openmpt_module* mod = openmpt_module_create_from_memory2(file.data(), file.size(), nullptr, nullptr, nullptr,
                                                             nullptr, nullptr, nullptr, nullptr);
    if (!mod) {
      state.counters["seconds"] = state.counters["sounding"] = 0;
      state.SetLabel("libopenmpt did not load the module");
      state.ResumeTiming();
      continue;
    }
    openmpt_module_set_repeat_count(mod, -1);  // as long as ours, whatever the song's length
    openmpt_module_set_render_param(mod, OPENMPT_MODULE_RENDER_INTERPOLATIONFILTER_LENGTH, 1);
    state.ResumeTiming();
    while (done < frames) {
      const size_t want = std::min(out.size(), frames - done);
      const size_t got = openmpt_module_read_mono(mod, kRate, want, out.data());
      for (size_t i = (done % 32 == 0 ? 0 : 32 - done % 32); i < got; i += 32) sounding += out[i] != 0;
      if (got == 0) break;
      done += got;
    }
    state.PauseTiming();
    state.counters["seconds"] = static_cast<double>(done) / kRate;
    state.counters["sounding"] = static_cast<double>(sounding) * 32 / kRate;
    openmpt_module_destroy(mod);
    state.ResumeTiming();
  }
}

int rounds() {
  const char* s = std::getenv("MORVEK_BENCH_ROUNDS");
  const int v = s ? std::atoi(s) : 5;
  return v > 0 ? v : 5;
}

// Interleaved: each round renders every module once on every path and once
// through libopenmpt, so that a spell of load on the machine falls on all of
// them alike; bench/run takes the fastest round of each (named
// "PATH/MODULE#ROUND"): on a busy or virtual machine a render now and then
// takes twice its time, the processor taken away in the middle, and the
// fastest is what a render itself costs.
const int kRegistered = [] {
  const std::vector<std::string> list = modules();
  const struct {
    const char* name;
    Path path;
  } paths[] = {{"sb16", Path::kSb16}, {"sb8", Path::kSb8}, {"gus", Path::kGus}};
  for (int round = 0; round < rounds(); ++round) {
    for (const std::string& path : list) {
      const std::string name = std::filesystem::path(path).filename().string() + "#" + std::to_string(round);
      for (const auto& p : paths) {
        benchmark::RegisterBenchmark((std::string(p.name) + "/" + name).c_str(), BM_Card, path, p.path)
            ->Unit(benchmark::kMillisecond)
            ->Iterations(1);
      }
      benchmark::RegisterBenchmark(("openmpt/" + name).c_str(), BM_Openmpt, path)
          ->Unit(benchmark::kMillisecond)
          ->Iterations(1);
    }
  }
  return 0;
}();

}  // namespace
