// morvek-render: plays an Impulse Tracker module through the Sound Blaster
// path (the DSP and DMA of the software PC, the output layer and its
// interrupt handler, the voice mixer, the module player) in virtual time, and
// writes what the card plays into a WAV file.
//
//   morvek-render FILE.it [--seconds N] [--8bit] [--dsp X.YY] [--voices N]
//                 [--music-voices N] [--effects] -o OUT.wav
//
// --effects also plays the game's effect samples (1 .. 6, 11, 12, 13, 18, 24)
// on the spare voices, one every quarter of a second, as the frame loop would.
// The card is the one "BLASTER" describes (A220 I5 D1 H5 when it is not set);
// --8bit leaves out its 16-bit channel, --dsp sets the DSP's version. The
// voices default to the game's split: 26, of which 18 play the music.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "music/frontend.h"
#include "music/loader.h"
#include "music/tracker.h"
#include "platform/audio_out.h"
#include "platform/pc.h"
#include "platform/sb16.h"

namespace {

class VirtualClock : public pc::Host {
 public:
  pc::Time t = 0;
  pc::Time now() override { return t; }
  void idle(pc::Time next) override {
    if (next != pc::kNever && next > t) t = next;
  }
};

int usage() {
  std::fprintf(stderr,
               "usage: morvek-render FILE.it [--seconds N] [--8bit] [--dsp X.YY] [--voices N]\n"
               "                     [--music-voices N] [--effects] -o OUT.wav\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  const char* module = nullptr;
  const char* out = nullptr;
  double seconds = 30;
  bool eight_bit = false, effects = false;
  const char* dsp = nullptr;
  int voices = 26, music_voices = 18;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    bool more = i + 1 < argc;
    if (a == "-o" && more) {
      out = argv[++i];
    } else if (a == "--seconds" && more) {
      seconds = std::atof(argv[++i]);
    } else if (a == "--8bit") {
      eight_bit = true;
    } else if (a == "--effects") {
      effects = true;
    } else if (a == "--dsp" && more) {
      dsp = argv[++i];
    } else if (a == "--voices" && more) {
      voices = std::atoi(argv[++i]);
    } else if (a == "--music-voices" && more) {
      music_voices = std::atoi(argv[++i]);
    } else if (a[0] != '-' && !module) {
      module = argv[i];
    } else {
      return usage();
    }
  }
  if (!module || !out || seconds <= 0) return usage();

  VirtualClock clock;
  pc::set_host(&clock);
  setenv("BLASTER", "A220 I5 D1 H5 T6", 0);
  if (eight_bit) {
    std::string b = std::getenv("BLASTER");
    if (size_t h = b.find('H'); h != std::string::npos) b.erase(h, b.find(' ', h) - h);
    setenv("BLASTER", b.c_str(), 1);
  }
  if (dsp) setenv("MORVEK_SB_VERSION", dsp, 1);
  sb16::Config card;
  sb16::config_from_environment(&card);
  sb16::install(card);
  if (!audio_out::open_wav(out)) {
    std::fprintf(stderr, "morvek-render: cannot write %s\n", out);
    return 1;
  }

  Detect_Card(&Sound_CFG);
  int r = Init_Card(voices);
  Sound_CFG.music_channels = std::min(music_voices, voices);
  if (r != 0) std::fprintf(stderr, "morvek-render: the card did not come up (%d)\n", r);
  if (!Load_IT(module)) {
    std::fprintf(stderr, "morvek-render: cannot load %s\n", module);
    return 1;
  }
  Play(0);
  const pc::Time end = static_cast<pc::Time>(seconds * 1e9);
  static const int kEffects[] = {1, 2, 3, 4, 5, 6, 11, 12, 13, 18, 24};
  int step = 0;
  while (clock.t < end) {
    clock.t = std::min(end, clock.t + 10'000'000);  // 10 ms at a time, as a host's polls
    pc::poll();
    if (effects && ++step % 25 == 0) {
      int k = step / 25;
      Play_FX(kEffects[k % 11], 255, 22050 + (k * 997) % 2048, 128);
    }
  }
  Stop();
  Deinit_Card();
  audio_out::close();
  audio_out::Stats s = audio_out::stats();
  sb16::State dsp_state = sb16::state();
  std::printf("%s: %.1f s, DSP %d.%02d %s-bit at %.1f Hz, %llu interrupts, %llu frames, %llu underruns\n",
              out, seconds, dsp_state.version >> 8, dsp_state.version & 0xFF, dsp_state.sixteen_bit ? "16" : "8",
              dsp_state.output_rate, static_cast<unsigned long long>(dsp_state.irqs),
              static_cast<unsigned long long>(s.frames), static_cast<unsigned long long>(s.underruns));
  return 0;
}
