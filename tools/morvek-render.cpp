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
//
// The output is complete or absent: every write is checked, a file is
// written beside OUT and renamed over it only when whole, and any failure is
// reported with the file's name and exit status 1. A render that comes out
// silent (the card did not come up, the module has no sample the player can
// play, or every frame is zero) is an error too, unless --allow-silence.
// Exit status: 0 done, 1 failed (output, module, card or silence), 2 usage.
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "host/audio_out.h"
#include "music/frontend.h"
#include "music/loader.h"
#include "music/tracker.h"
#include "pc/gf1.h"
#include "pc/pc.h"
#include "pc/sb16.h"

namespace {

constexpr double kMaxSeconds = 24 * 3600;

struct Options {
  const char* module = nullptr;
  const char* out = nullptr;
  bool gus = false;
  double seconds = 30;
  int voices = 26, music_voices = 18;
  bool effects = false;
  bool eight_bit = false;
  bool allow_silence = false;
  const char* dsp = nullptr;
  const char* memory = nullptr;
};

int usage() {
  std::fprintf(stderr,
               "usage: morvek-render FILE.it [--card sb|gus] [--seconds N] [--voices N]\n"
               "                     [--music-voices N] [--effects] [--allow-silence] -o OUT.wav\n"
               "  Sound Blaster: [--8bit] [--dsp X.YY]   UltraSound: [--memory KIB]\n");
  return 2;
}

bool refuse(const char* option, const char* value, const char* wanted) {
  std::fprintf(stderr, "morvek-render: %s %s: %s\n", option, value, wanted);
  return false;
}

// A whole number in [low, high], all of `text`.
bool whole_number(const char* text, long low, long high, int* value) {
  char* end = nullptr;
  errno = 0;
  const long v = std::strtol(text, &end, 10);
  if (errno != 0 || end == text || *end != '\0' || v < low || v > high) return false;
  *value = static_cast<int>(v);
  return true;
}

bool parse(int argc, char** argv, Options* o) {
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    bool more = i + 1 < argc;
    if (a == "-o" && more) {
      o->out = argv[++i];
    } else if (a == "--card" && more) {
      std::string c = argv[++i];
      if (c != "sb" && c != "gus") return refuse("--card", argv[i], "sb or gus");
      o->gus = c == "gus";
    } else if (a == "--seconds" && more) {
      char* end = nullptr;
      o->seconds = std::strtod(argv[++i], &end);
      if (end == argv[i] || *end != '\0' || !(o->seconds > 0 && o->seconds <= kMaxSeconds))
        return refuse("--seconds", argv[i], "a number of seconds above 0, at most 86400");
    } else if (a == "--voices" && more) {
      if (!whole_number(argv[++i], 1, 32, &o->voices)) return refuse("--voices", argv[i], "1 to 32");
    } else if (a == "--music-voices" && more) {
      if (!whole_number(argv[++i], 0, 32, &o->music_voices)) return refuse("--music-voices", argv[i], "0 to 32");
    } else if (a == "--effects") {
      o->effects = true;
    } else if (a == "--allow-silence") {
      o->allow_silence = true;
    } else if (a == "--8bit") {
      o->eight_bit = true;
    } else if (a == "--dsp" && more) {
      o->dsp = argv[++i];
      unsigned major = 0, minor = 0;
      char rest = 0;
      if (std::sscanf(o->dsp, "%u.%u%c", &major, &minor, &rest) != 2 || major < 1 || major > 4 || minor > 99)
        return refuse("--dsp", o->dsp, "a DSP version X.YY, 1.00 to 4.99");
    } else if (a == "--memory" && more) {
      o->memory = argv[++i];
      int kib = 0;
      if (!whole_number(o->memory, 256, 1024, &kib) || kib % 256 != 0)
        return refuse("--memory", o->memory, "256, 512, 768 or 1024 (KiB)");
    } else if (a[0] != '-' && !o->module) {
      o->module = argv[i];
    } else {
      std::fprintf(stderr, "morvek-render: %s: unknown option, a value missing, or a second module\n", argv[i]);
      return false;
    }
  }
  if (!o->module) std::fprintf(stderr, "morvek-render: no module given\n");
  if (o->module && !o->out) std::fprintf(stderr, "morvek-render: no output file given (-o OUT.wav)\n");
  return o->module && o->out;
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

// The WAV file: 16-bit stereo PCM, every write checked, the header written
// again with the length at the end. Knows whether any frame was not silent.
class WavFile : public audio_out::Sink {
 public:
  static constexpr int kRate = 44100;

  explicit WavFile(FILE* f) : f_(f) { header(0); }
  int rate() const override { return kRate; }
  void put(const int16_t* frames, size_t count) override {
    uint8_t bytes[4096];
    while (count > 0) {
      const size_t n = std::min(count, sizeof bytes / 4);
      for (size_t i = 0; i < n * 2; ++i) {  // little-endian whatever the host
        if (frames[i] != 0) audible_ = true;
        bytes[2 * i] = static_cast<uint8_t>(frames[i]);
        bytes[2 * i + 1] = static_cast<uint8_t>(static_cast<uint16_t>(frames[i]) >> 8);
      }
      if (std::fwrite(bytes, 4, n, f_) != n) fail();
      frames_ += n;
      frames += 2 * n;
      count -= n;
    }
  }
  // Writes the final header and closes the file; false on any failure.
  bool finish() {
    header(frames_);
    if (std::fflush(f_) != 0) fail();
    if (std::fclose(f_) != 0) fail();
    f_ = nullptr;
    return error_ == 0;
  }
  // The first error met (an errno value), 0 if none.
  int error() const { return error_; }
  bool audible() const { return audible_; }
  uint64_t frames() const { return frames_; }

 private:
  static void le32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
  }
  void header(uint64_t frames) {
    uint32_t data = static_cast<uint32_t>(std::min<uint64_t>(frames * 4, 0xFFFFFFF0u));
    uint8_t h[44];
    std::memcpy(h, "RIFF", 4);
    le32(h + 4, 36 + data);
    std::memcpy(h + 8, "WAVEfmt ", 8);
    le32(h + 16, 16);
    le32(h + 20, 1 | (2u << 16));  // PCM, 2 channels
    le32(h + 24, kRate);
    le32(h + 28, kRate * 4);
    le32(h + 32, 4 | (16u << 16));  // block align 4, 16 bits
    std::memcpy(h + 36, "data", 4);
    le32(h + 40, data);
    if (std::fseek(f_, 0, SEEK_SET) != 0 || std::fwrite(h, 1, sizeof h, f_) != sizeof h ||
        std::fseek(f_, 0, SEEK_END) != 0)
      fail();
  }

  FILE* f_;
  uint64_t frames_ = 0;
  bool audible_ = false;
  int error_ = 0;

  void fail() {
    if (error_ == 0) error_ = errno ? errno : EIO;
  }
};

// Where the output is written: a new file beside OUT, renamed over it when
// complete, so that a failed render leaves OUT as it was; a device or pipe
// (e.g. /dev/full) is written directly.
struct Output {
  std::string target, path;
  bool direct = false;

  explicit Output(const char* out) : target(out), path(out) {
    struct stat st;
    direct = stat(out, &st) == 0 && !S_ISREG(st.st_mode);
    if (!direct) path = target + ".part";
  }
  bool commit() { return direct || std::rename(path.c_str(), target.c_str()) == 0; }
  void discard() {
    if (!direct) std::remove(path.c_str());
  }
};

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

int playable_samples() {
  int n = 0;
  for (int s = 1; s <= MAX_SAMPLES; ++s) n += Sample_Playable(s) != 0;
  return n;
}

void report(const Options& o, const WavFile& wav, bool card_up) {
  const audio_out::Stats s = audio_out::stats();
  std::printf("%s: %.1f s, ", o.out, o.seconds);
  if (!card_up) {
    std::printf("no card came up");
  } else if (o.gus) {
    const gf1::Card* card = gf1::card();
    std::printf("UltraSound with %ld KiB (%d sample bytes), %d voices at %.1f Hz", static_cast<long>(Sound_CFG.memory / 1024),
                DRAM_Stack, card ? card->active() : 0, card ? card->output_rate() : 0.0);
  } else {
    const sb16::State d = sb16::state();
    std::printf("DSP %d.%02d %s-bit at %.1f Hz, %llu interrupts", d.version >> 8, d.version & 0xFF,
                d.sixteen_bit ? "16" : "8", d.output_rate, static_cast<unsigned long long>(d.irqs));
  }
  std::printf(", %llu frames, %llu underruns%s\n", static_cast<unsigned long long>(wav.frames()),
              static_cast<unsigned long long>(s.underruns), wav.audible() ? "" : ", silent");
}

// Why the render came out silent, or "" when it did not.
std::string silence(const Options& o, const WavFile& wav, bool card_up) {
  if (!card_up) return "the card did not come up";
  if (playable_samples() == 0)
    return std::string(o.module) + " has no sample the player can play (none, empty or compressed)";
  if (!wav.audible()) return "every frame of the output is silent";
  return "";
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  if (!parse(argc, argv, &o)) return usage();

  pc::VirtualClock clock;
  pc::set_host(&clock);
  o.gus ? install_ultrasound(o) : install_sound_blaster(o);
  Output output(o.out);
  FILE* f = std::fopen(output.path.c_str(), "wb");
  if (!f) {
    std::fprintf(stderr, "morvek-render: cannot write %s: %s\n", o.out, std::strerror(errno));
    return 1;
  }
  WavFile wav(f);
  audio_out::open(&wav);
  Detect_Card(&Sound_CFG);
  const bool card_up = Init_Card(o.voices) == 0;
  Sound_CFG.music_channels = std::min(o.music_voices, o.voices);
  if (!Load_IT(o.module)) {
    std::fprintf(stderr, "morvek-render: cannot load %s\n", o.module);
    audio_out::close();
    wav.finish();
    output.discard();
    return 1;
  }
  Play(0);
  play(o, clock);
  Stop();
  Deinit_Card();
  audio_out::close();
  const std::string silent = silence(o, wav, card_up);
  if (!wav.finish()) {
    std::fprintf(stderr, "morvek-render: cannot write %s: %s\n", o.out, std::strerror(wav.error()));
    output.discard();
    return 1;
  }
  if (!silent.empty() && !o.allow_silence) {
    std::fprintf(stderr, "morvek-render: %s not written: %s (--allow-silence writes it all the same)\n", o.out,
                 silent.c_str());
    output.discard();
    return 1;
  }
  if (!output.commit()) {
    std::fprintf(stderr, "morvek-render: cannot write %s: %s\n", o.out, std::strerror(errno));
    output.discard();
    return 1;
  }
  report(o, wav, card_up);
  if (!silent.empty()) std::fprintf(stderr, "morvek-render: %s: %s\n", o.out, silent.c_str());
  return 0;
}
