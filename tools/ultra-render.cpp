// ultra-render: plays an Impulse Tracker module through the UltraSound path
// (the GF1 of the software PC, its timer interrupt, the toolkit, the
// UltraSound driver and the module player) in virtual time, and writes what
// the card plays into a WAV file.
//
//   ultra-render FILE.it [--seconds N] [--memory KIB] [--voices N]
//                [--music-voices N] [--fx SECONDS] -o OUT.wav
//
// The card is the one "ULTRASND" describes (240,1,1,5,5 when it is not set),
// with the memory "MORVEK_GUS_MEMORY" or --memory gives (1024 KiB by default).
// The voices default to the game's split: 26, of which 18 play the music.
// --fx plays sample 1 as an effect every that many seconds, as the game does.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "music/frontend.h"
#include "music/loader.h"
#include "music/tracker.h"
#include "platform/audio_out.h"
#include "platform/gf1.h"
#include "platform/pc.h"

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
               "usage: ultra-render FILE.it [--seconds N] [--memory KIB] [--voices N]\n"
               "                    [--music-voices N] [--fx SECONDS] -o OUT.wav\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  const char* module = nullptr;
  const char* out = nullptr;
  const char* memory = nullptr;
  double seconds = 30, fx_every = 0;
  int voices = 26, music_voices = 18;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    bool more = i + 1 < argc;
    if (a == "-o" && more) {
      out = argv[++i];
    } else if (a == "--seconds" && more) {
      seconds = std::atof(argv[++i]);
    } else if (a == "--memory" && more) {
      memory = argv[++i];
    } else if (a == "--voices" && more) {
      voices = std::atoi(argv[++i]);
    } else if (a == "--music-voices" && more) {
      music_voices = std::atoi(argv[++i]);
    } else if (a == "--fx" && more) {
      fx_every = std::atof(argv[++i]);
    } else if (a[0] != '-' && !module) {
      module = argv[i];
    } else {
      return usage();
    }
  }
  if (!module || !out || seconds <= 0) return usage();

  VirtualClock clock;
  pc::set_host(&clock);
  setenv("ULTRASND", "240,1,1,5,5", 0);
  if (memory) setenv("MORVEK_GUS_MEMORY", memory, 1);
  gf1::install_from_environment();
  if (!audio_out::open_wav(out)) {
    std::fprintf(stderr, "ultra-render: cannot write %s\n", out);
    return 1;
  }

  Detect_Card(&Sound_CFG);
  int r = Init_Card(voices);
  Sound_CFG.music_channels = std::min(music_voices, voices);
  if (r != 0) std::fprintf(stderr, "ultra-render: the card did not come up (%d)\n", r);
  if (!Load_IT(module)) {
    std::fprintf(stderr, "ultra-render: cannot load %s\n", module);
    return 1;
  }
  std::printf("samples: %d bytes in the card (%d bytes of card memory)\n", DRAM_Stack, Sound_CFG.memory);
  Play(0);
  const pc::Time end = static_cast<pc::Time>(seconds * 1e9);
  const pc::Time fx_period = static_cast<pc::Time>(fx_every * 1e9);
  pc::Time next_fx = fx_period;
  while (clock.t < end) {
    clock.t = std::min(end, clock.t + 10'000'000);  // 10 ms at a time, as a host's polls
    pc::poll();
    if (fx_period && clock.t >= next_fx) {
      Play_FX(1, 255, 22050, 128);
      next_fx += fx_period;
    }
  }
  Stop();
  Deinit_Card();
  audio_out::close();
  const audio_out::Stats s = audio_out::stats();
  const gf1::Card* card = gf1::card();
  std::printf("%s: %.1f s, UltraSound with %ld KiB, %d voices at %.1f Hz, %llu frames, %llu underruns\n", out,
              seconds, static_cast<long>(Sound_CFG.memory / 1024), card ? card->active() : 0,
              card ? card->output_rate() : 0.0, static_cast<unsigned long long>(s.frames),
              static_cast<unsigned long long>(s.underruns));
  return 0;
}
