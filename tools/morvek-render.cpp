// morvek-render: plays an Impulse Tracker module through one of the game's
// sound cards in virtual time and writes what the card plays into a WAV file,
// for a musician who wants to hear a module as the cards of the day played it.
//
//   morvek-render FILE.it [-o OUT.wav] [--card sb16|sb|gus] [--memory KIB]
//                 [--seconds N | --loops N] [--compare REF.wav]
//                 [--voices N] [--music-voices N] [--effects] [--allow-silence]
//     Sound Blaster: [--8bit] [--dsp X.YY]
//
// --card sb16 (the default) is a Sound Blaster 16 through the DSP and DMA of
// the software PC, the output layer and its interrupt handler, the voice
// mixer and the module player; the card is the one "BLASTER" describes (A220
// I5 D1 H5 when it is not set). --card sb (or --8bit) is the same card
// without its 16-bit channel: DSP 3.02, 8-bit output. --dsp sets the DSP's
// version. --card gus goes through the GF1, its timer interrupt, the toolkit
// and the UltraSound driver; the card is the one "ULTRASND" describes
// (240,1,1,5,5 when it is not set), with the memory "MORVEK_GUS_MEMORY" or
// --memory gives (1024 KiB by default).
//
// The length is --seconds N, or --loops N: until the song comes back to a row
// it played N times (a song's end that starts it again, or a jump back), at
// most an hour. The default is one loop. OUT defaults to FILE's name with
// ".wav" in the current folder. On a terminal a progress line shows the time
// and the song position; at the end the tool prints the song's length (its
// first loop), the order positions and rows it played, and a warning for
// each thing in the module the player does not play. --compare prints how
// the render differs from a reference WAV (another player's render):
// loudness, length, and the correlation of the loudness envelopes.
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
// Exit status: 0 done, 1 failed (output, module, card, silence or reference
// WAV), 2 usage.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "host/audio_out.h"
#include "it/it_features.h"
#include "music/frontend.h"
#include "music/gravis.h"
#include "music/loader.h"
#include "music/tracker.h"
#include "pc/gf1.h"
#include "pc/pc.h"
#include "pc/sb16.h"
#include "wav/wav_compare.h"

namespace {

constexpr double kMaxSeconds = 24 * 3600;
constexpr double kMaxLoopSeconds = 3600;

struct Options {
  const char* module = nullptr;
  std::string out;
  bool gus = false;
  double seconds = 0;  // 0: play `loops` loops
  int loops = 0;
  const char* compare = nullptr;
  int voices = 26, music_voices = 18;
  bool effects = false;
  bool eight_bit = false;
  bool allow_silence = false;
  const char* dsp = nullptr;
  const char* memory = nullptr;
};

int usage() {
  std::fprintf(stderr,
               "usage: morvek-render FILE.it [-o OUT.wav] [--card sb16|sb|gus] [--memory KIB]\n"
               "                     [--seconds N | --loops N] [--compare REF.wav] [--voices N]\n"
               "                     [--music-voices N] [--effects] [--allow-silence]\n"
               "  Sound Blaster: [--8bit] [--dsp X.YY]   UltraSound: [--memory KIB]\n");
  return 2;
}

// FILE's name without its folder and extension, with ".wav".
std::string default_output(const char* module) {
  std::string name = module;
  if (size_t slash = name.rfind('/'); slash != std::string::npos) name.erase(0, slash + 1);
  if (size_t dot = name.rfind('.'); dot != std::string::npos && dot > 0) name.erase(dot);
  return name + ".wav";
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
      if (o->out.empty()) return refuse("-o", "''", "a file name");
    } else if (a == "--card" && more) {
      std::string c = argv[++i];
      if (c != "sb16" && c != "sb" && c != "gus") return refuse("--card", argv[i], "sb16, sb or gus");
      o->gus = c == "gus";
      if (c == "sb") o->eight_bit = true;
    } else if (a == "--loops" && more) {
      if (!whole_number(argv[++i], 1, 100, &o->loops)) return refuse("--loops", argv[i], "1 to 100");
    } else if (a == "--compare" && more) {
      o->compare = argv[++i];
    } else if (a == "--seconds" && more) {
      char* end = nullptr;
      o->seconds = std::strtod(argv[++i], &end);
      if (o->seconds == 0) o->seconds = -1;  // refused below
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
  if (!o->module) {
    std::fprintf(stderr, "morvek-render: no module given\n");
    return false;
  }
  if (o->seconds > 0 && o->loops > 0) {
    std::fprintf(stderr, "morvek-render: --seconds and --loops: give one of them\n");
    return false;
  }
  if (o->seconds == 0 && o->loops == 0) o->loops = 1;
  if (o->out.empty()) o->out = default_output(o->module);
  return true;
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
  // Keeps a mono copy of what is written, for a comparison.
  void keep_mono() { keep_ = true; }
  const std::vector<float>& mono() const { return mono_; }
  void put(const int16_t* frames, size_t count) override {
    if (keep_) {
      for (size_t i = 0; i < count; ++i) mono_.push_back((frames[2 * i] + frames[2 * i + 1]) / 65536.0f);
    }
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
  bool keep_ = false;
  std::vector<float> mono_;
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

// The song position, followed tick by tick: the order positions and rows
// played, and the loops (a row start at a position already played in this
// pass: the song's end starting it again, or a jump back).
struct Song {
  std::set<std::pair<int, int>> pass;  // (order, row) played since the last loop
  std::set<int> orders;
  long rows = 0;
  int loops = 0;
  int last_loop = 0;       // the render ends at this loop (0: none), whose row is not counted
  double first_loop = -1;  // seconds, when the first loop began
  double now = 0;          // seconds of the render, set before each poll
} song;

void watch_tick() {
  const PlayerState& ps = Player_State;
  if (ps.tick != 0) return;
  const std::pair<int, int> at{ps.order, ps.row};
  if (!song.pass.insert(at).second) {
    ++song.loops;
    if (song.first_loop < 0) song.first_loop = song.now;
    song.pass = {at};
    if (song.loops == song.last_loop) return;
  }
  song.orders.insert(ps.order);
  ++song.rows;
}

// "m:ss.s"
std::string clock_text(double seconds) {
  char text[32];
  std::snprintf(text, sizeof text, "%d:%04.1f", static_cast<int>(seconds) / 60, std::fmod(seconds, 60.0));
  return text;
}

// The progress line on a terminal, rewritten in place.
void progress(const Options& o, double now) {
  const PlayerState& ps = Player_State;
  if (o.seconds > 0) {
    std::fprintf(stderr, "\rmorvek-render: %s of %s, order %d row %d   ", clock_text(now).c_str(),
                 clock_text(o.seconds).c_str(), ps.order, ps.row);
  } else {
    std::fprintf(stderr, "\rmorvek-render: %s, loop %d of %d, order %d row %d   ", clock_text(now).c_str(),
                 song.loops, o.loops, ps.order, ps.row);
  }
  std::fflush(stderr);
}

// Runs the machine for the length asked, 10 ms at a time as a host's polls;
// returns the seconds played.
double play(const Options& o, pc::VirtualClock& clock) {
  static const int kEffects[] = {1, 2, 3, 4, 5, 6, 11, 12, 13, 18, 24};
  const double limit = o.seconds > 0 ? o.seconds : kMaxLoopSeconds;
  const pc::Time end = static_cast<pc::Time>(limit * 1e9);
  const bool terminal = isatty(STDERR_FILENO) == 1;
  Tracker_Watch = watch_tick;
  song.last_loop = o.loops;
  for (int step = 1; clock.t < end; ++step) {
    song.now = static_cast<double>(clock.t) / 1e9;
    clock.t = std::min(end, clock.t + 10'000'000);
    pc::poll();
    if (o.effects && step % 25 == 0) {
      int k = step / 25;
      Play_FX(kEffects[k % 11], 255, 22050 + (k * 997) % 2048, 128);
    }
    if (terminal && step % 100 == 0) progress(o, static_cast<double>(clock.t) / 1e9);
    if (o.loops > 0 && song.loops >= o.loops) break;
  }
  Tracker_Watch = nullptr;
  if (terminal) std::fprintf(stderr, "\r\033[K");
  return static_cast<double>(clock.t) / 1e9;
}

int playable_samples() {
  int n = 0;
  for (int s = 1; s <= MAX_SAMPLES; ++s) n += Sample_Playable(s) != 0;
  return n;
}

void report(const Options& o, const WavFile& wav, bool card_up, double seconds) {
  const audio_out::Stats s = audio_out::stats();
  std::printf("%s: %.1f s, ", o.out.c_str(), seconds);
  if (!card_up) {
    std::printf("no card came up");
  } else if (o.gus) {
    const gf1::Card* card = gf1::card();
    std::printf("UltraSound with %ld KiB (%d sample bytes), %d voices at %.1f Hz", static_cast<long>(Sound_CFG.memory / 1024),
                Gravis_Card_Bytes(), card ? card->active() : 0, card ? card->output_rate() : 0.0);
  } else {
    const sb16::State d = sb16::state();
    std::printf("DSP %d.%02d %s-bit at %.1f Hz, %llu interrupts", d.version >> 8, d.version & 0xFF,
                d.sixteen_bit ? "16" : "8", d.output_rate, static_cast<unsigned long long>(d.irqs));
  }
  std::printf(", %llu frames, %llu underruns%s\n", static_cast<unsigned long long>(wav.frames()),
              static_cast<unsigned long long>(s.underruns), wav.audible() ? "" : ", silent");
  std::string orders;
  if (!song.orders.empty())
    orders = " (" + std::to_string(*song.orders.begin()) + " to " + std::to_string(*song.orders.rbegin()) + ")";
  std::printf("song: %s, played %zu order positions%s and %ld rows, %d loops\n",
              song.first_loop >= 0 ? ("length " + clock_text(song.first_loop)).c_str() : "did not loop",
              song.orders.size(), orders.c_str(), song.rows, song.loops);
}

// A warning for each thing in the module the player does not play.
void warn_unplayed(const Options& o) {
  for (const it::Unplayed& u : it::unplayed_features()) {
    const std::string count = u.count > 0 ? " in " + std::to_string(u.count) + " " + u.unit : "";
    std::fprintf(stderr, "morvek-render: warning: %s: %s%s: not played as a tracker plays it\n", o.module,
                 u.what.c_str(), count.c_str());
  }
  if (Load_Info.sample_mode)
    std::fprintf(stderr, "morvek-render: %s: sample mode: each sample plays through a plain instrument\n", o.module);
  if (Load_Info.compressed_214 + Load_Info.compressed_215 > 0) {
    std::fprintf(stderr, "morvek-render: %s: %d compressed samples unpacked\n", o.module,
                 Load_Info.compressed_214 + Load_Info.compressed_215);
  }
}

// Prints how the render differs from the reference WAV.
void compare_with(const Options& o, const WavFile& wav, const wav::Sound& ref) {
  wav::Sound ours;
  ours.rate = WavFile::kRate;
  ours.mono = wav.mono();
  const wav::Difference d = wav::compare(ours, ref);
  std::printf("compared with %s:\n", o.compare);
  std::printf("  loudness: ours %.1f dB, reference %.1f dB (%+.1f dB)\n", d.ours_db, d.ref_db, d.ours_db - d.ref_db);
  std::printf("  length: ours %s, reference %s (%+.1f s)\n", clock_text(d.ours_seconds).c_str(),
              clock_text(d.ref_seconds).c_str(), d.ours_seconds - d.ref_seconds);
  std::printf("  timing: ours %.0f ms later at the start (the card's output buffers), %.0f ms at the end\n",
              d.lag * 1000, d.end_lag * 1000);
  std::printf("  loudness envelope correlation: %.3f (50 ms windows, lined up every second)\n", d.correlation);
}

// Why the render came out silent, or "" when it did not.
std::string silence(const Options& o, const WavFile& wav, bool card_up) {
  if (!card_up) return "the card did not come up";
  if (playable_samples() == 0)
    return std::string(o.module) + " has no sample the player can play (none, or all empty)";
  if (!wav.audible()) return "every frame of the output is silent";
  return "";
}

}  // namespace

// Why Load_IT refused the module.
void say_cannot_load(const char* module) {
  struct stat st;
  if (stat(module, &st) == 0 && S_ISDIR(st.st_mode)) {
    std::fprintf(stderr, "morvek-render: cannot load %s: it is a folder\n", module);
    return;
  }
  FILE* f = std::fopen(module, "rb");
  if (f == nullptr) {
    std::fprintf(stderr, "morvek-render: cannot read %s: %s\n", module, std::strerror(errno));
    return;
  }
  char id[4] = {};
  const bool it = std::fread(id, 1, 4, f) == 4 && std::memcmp(id, "IMPM", 4) == 0;
  std::fclose(f);
  if (it) {
    std::fprintf(stderr, "morvek-render: cannot load %s: the file is cut short or damaged (its headers cannot be read)\n",
                 module);
  } else {
    std::fprintf(stderr, "morvek-render: cannot load %s: not an Impulse Tracker module (no \"IMPM\" at its start)\n",
                 module);
  }
}

int main(int argc, char** argv) {
  Options o;
  if (!parse(argc, argv, &o)) return usage();
  wav::Sound reference;
  std::string error;
  if (o.compare && !wav::read(o.compare, &reference, &error)) {
    std::fprintf(stderr, "morvek-render: cannot compare: %s\n", error.c_str());
    return 1;
  }

  pc::VirtualClock clock;
  pc::set_host(&clock);
  o.gus ? install_ultrasound(o) : install_sound_blaster(o);
  Output output(o.out.c_str());
  FILE* f = std::fopen(output.path.c_str(), "wb");
  if (!f) {
    std::fprintf(stderr, "morvek-render: cannot write %s: %s\n", o.out.c_str(), std::strerror(errno));
    return 1;
  }
  WavFile wav(f);
  if (o.compare) wav.keep_mono();
  audio_out::open(&wav);
  Detect_Card(&Sound_CFG);
  const bool card_up = Init_Card(o.voices) == 0;
  Sound_CFG.music_channels = std::min(o.music_voices, o.voices);
  if (!Load_IT(o.module)) {
    say_cannot_load(o.module);
    audio_out::close();
    wav.finish();
    output.discard();
    return 1;
  }
  warn_unplayed(o);
  Play(0);
  const double seconds = play(o, clock);
  Stop();
  Deinit_Card();
  audio_out::close();
  const std::string silent = silence(o, wav, card_up);
  if (!wav.finish()) {
    std::fprintf(stderr, "morvek-render: cannot write %s: %s\n", o.out.c_str(), std::strerror(wav.error()));
    output.discard();
    return 1;
  }
  if (!silent.empty() && !o.allow_silence) {
    std::fprintf(stderr, "morvek-render: %s not written: %s (--allow-silence writes it all the same)\n",
                 o.out.c_str(), silent.c_str());
    output.discard();
    return 1;
  }
  if (!output.commit()) {
    std::fprintf(stderr, "morvek-render: cannot write %s: %s\n", o.out.c_str(), std::strerror(errno));
    output.discard();
    return 1;
  }
  report(o, wav, card_up, seconds);
  if (!silent.empty()) std::fprintf(stderr, "morvek-render: %s: %s\n", o.out.c_str(), silent.c_str());
  if (o.compare) compare_with(o, wav, reference);
  return 0;
}
