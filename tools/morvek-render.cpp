// morvek-render: plays an Impulse Tracker module through one of the game's
// sound cards in virtual time and writes what the card plays into a WAV file.
//
//   morvek-render FILE.it [--card sb|gus] [--seconds N] [--voices N]
//                 [--music-voices N] [--effects] -o OUT.wav
//     Sound Blaster: [--8bit] [--dsp X.YY]
//     UltraSound:    [--memory KIB]
//
// --card sb (the default) goes through the DSP and DMA of the software PC,
// the output layer and its interrupt handler, the voice mixer and the module
// player; the card is the one "BLASTER" describes (A220 I5 D1 H5 when it is
// not set), --8bit leaves out its 16-bit channel, --dsp sets the DSP's
// version. --card gus goes through the GF1, its timer interrupt, the toolkit
// and the UltraSound driver; the card is the one "ULTRASND" describes
// (240,1,1,5,5 when it is not set), with the memory "MORVEK_GUS_MEMORY" or
// --memory gives (1024 KiB by default).
//
// --effects also plays the game's effect samples (1 .. 6, 11, 12, 13, 18, 24)
// on the spare voices, one every quarter of a second, as the frame loop would.
// The voices default to the game's split: 26, of which 18 play the music.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "host/audio_out.h"
#include "music/frontend.h"
#include "music/loader.h"
#include "music/tracker.h"
#include "pc/gf1.h"
#include "pc/pc.h"
#include "pc/sb16.h"

namespace {

struct Options {
  const char* module = nullptr;
  const char* out = nullptr;
  bool gus = false;
  double seconds = 30;
  int voices = 26, music_voices = 18;
  bool effects = false;
  bool eight_bit = false;
  const char* dsp = nullptr;
  const char* memory = nullptr;
};

int usage() {
  std::fprintf(stderr,
               "usage: morvek-render FILE.it [--card sb|gus] [--seconds N] [--voices N]\n"
               "                     [--music-voices N] [--effects] -o OUT.wav\n"
               "  Sound Blaster: [--8bit] [--dsp X.YY]   UltraSound: [--memory KIB]\n");
  return 2;
}

bool parse(int argc, char** argv, Options* o) {
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    bool more = i + 1 < argc;
    if (a == "-o" && more) {
      o->out = argv[++i];
    } else if (a == "--card" && more) {
      std::string c = argv[++i];
      if (c != "sb" && c != "gus") return false;
      o->gus = c == "gus";
    } else if (a == "--seconds" && more) {
      o->seconds = std::atof(argv[++i]);
    } else if (a == "--voices" && more) {
      o->voices = std::atoi(argv[++i]);
    } else if (a == "--music-voices" && more) {
      o->music_voices = std::atoi(argv[++i]);
    } else if (a == "--effects") {
      o->effects = true;
    } else if (a == "--8bit") {
      o->eight_bit = true;
    } else if (a == "--dsp" && more) {
      o->dsp = argv[++i];
    } else if (a == "--memory" && more) {
      o->memory = argv[++i];
    } else if (a[0] != '-' && !o->module) {
      o->module = argv[i];
    } else {
      return false;
    }
  }
  return o->module && o->out && o->seconds > 0;
}

void install_sound_blaster(const Options& o) {
  setenv("BLASTER", "A220 I5 D1 H5 T6", 0);
  if (o.eight_bit) {
    std::string b = std::getenv("BLASTER");
    if (size_t h = b.find('H'); h != std::string::npos) b.erase(h, b.find(' ', h) - h);
    setenv("BLASTER", b.c_str(), 1);
  }
  if (o.dsp) setenv("MORVEK_SB_VERSION", o.dsp, 1);
  sb16::Config card;
  sb16::config_from_environment(&card);
  sb16::install(card);
}

void install_ultrasound(const Options& o) {
  setenv("ULTRASND", "240,1,1,5,5", 0);
  if (o.memory) setenv("MORVEK_GUS_MEMORY", o.memory, 1);
  gf1::install_from_environment();
}

// Runs the machine for the length asked, 10 ms at a time as a host's polls.
void play(const Options& o, pc::VirtualClock& clock) {
  static const int kEffects[] = {1, 2, 3, 4, 5, 6, 11, 12, 13, 18, 24};
  const pc::Time end = static_cast<pc::Time>(o.seconds * 1e9);
  for (int step = 1; clock.t < end; ++step) {
    clock.t = std::min(end, clock.t + 10'000'000);
    pc::poll();
    if (o.effects && step % 25 == 0) {
      int k = step / 25;
      Play_FX(kEffects[k % 11], 255, 22050 + (k * 997) % 2048, 128);
    }
  }
}

void report(const Options& o) {
  const audio_out::Stats s = audio_out::stats();
  std::printf("%s: %.1f s, ", o.out, o.seconds);
  if (o.gus) {
    const gf1::Card* card = gf1::card();
    std::printf("UltraSound with %ld KiB (%d sample bytes), %d voices at %.1f Hz", static_cast<long>(Sound_CFG.memory / 1024),
                DRAM_Stack, card ? card->active() : 0, card ? card->output_rate() : 0.0);
  } else {
    const sb16::State d = sb16::state();
    std::printf("DSP %d.%02d %s-bit at %.1f Hz, %llu interrupts", d.version >> 8, d.version & 0xFF,
                d.sixteen_bit ? "16" : "8", d.output_rate, static_cast<unsigned long long>(d.irqs));
  }
  std::printf(", %llu frames, %llu underruns\n", static_cast<unsigned long long>(s.frames),
              static_cast<unsigned long long>(s.underruns));
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  if (!parse(argc, argv, &o)) return usage();

  pc::VirtualClock clock;
  pc::set_host(&clock);
  o.gus ? install_ultrasound(o) : install_sound_blaster(o);
  if (!audio_out::open_wav(o.out)) {
    std::fprintf(stderr, "morvek-render: cannot write %s\n", o.out);
    return 1;
  }
  Detect_Card(&Sound_CFG);
  if (int r = Init_Card(o.voices); r != 0) std::fprintf(stderr, "morvek-render: the card did not come up (%d)\n", r);
  Sound_CFG.music_channels = std::min(o.music_voices, o.voices);
  if (!Load_IT(o.module)) {
    std::fprintf(stderr, "morvek-render: cannot load %s\n", o.module);
    return 1;
  }
  Play(0);
  play(o, clock);
  Stop();
  Deinit_Card();
  audio_out::close();
  report(o);
  return 0;
}
