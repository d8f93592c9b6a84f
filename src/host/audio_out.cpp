#include "host/audio_out.h"

// A build without SDL (the browser's) has no SDL device: open_sdl says no.
#ifndef MORVEK_WITHOUT_SDL
#include <SDL.h>
#endif
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "host/audio_feed.h"
#include "host/real_clock.h"
#include "host/run_stop.h"
#include "pc/muldiv.h"
#include "simd/frame_ops.h"

namespace {

constexpr uint64_t kOne = 1ull << 32;        // 1.0 in the resampler's 32.32 phase
constexpr size_t kWindow = 1 << 16;          // frames of mixing room ahead of the output
constexpr uint64_t kMargin = 16;             // frames held back for the resamplers' lag
constexpr size_t kChunk = 1024;              // frames per hand-over to the sink
// While a sink is open the machine's clock stops at least this often, so
// that the sound devices write their samples and the sink is fed in small
// steps even when the machine itself has nothing due for a while.
constexpr pc::Time kStep = 4000000;          // 4 ms

audio_out::Sink* g_sink = nullptr;
std::unique_ptr<audio_out::Sink> g_owned;    // the sink open_wav / open_sdl made
uint64_t g_generation = 0;                   // bumped at every open: streams re-anchor
uint64_t g_committed = 0;                    // first frame not yet handed to the sink
int32_t g_mix[kWindow][2];                   // accumulators, indexed by frame % kWindow
audio_out::Stats g_stats{};
int g_volume = audio_out::kFullVolume;       // percent, applied as frames are handed over
bool g_frame_by_frame = false;               // tests: every stream through the reference resampler

uint64_t frame_of(pc::Time t, int rate) {
  return pc::mul_div(t, static_cast<uint64_t>(rate), pc::kSecond);
}

// Hands frames [g_committed, upto) to the sink and clears their accumulators.
void commit_to(uint64_t upto) {
  int16_t out[kChunk * 2];
  while (g_committed < upto) {
    // A chunk never crosses the end of the window, so it is one straight run.
    const size_t at = static_cast<size_t>(g_committed % kWindow);
    const size_t n = static_cast<size_t>(std::min<uint64_t>({upto - g_committed, kChunk, kWindow - at}));
    frame_ops::hand_over(g_mix[at], out, 2 * n);
    if (g_volume != audio_out::kFullVolume) {
      for (size_t i = 0; i < 2 * n; ++i) out[i] = static_cast<int16_t>(out[i] * g_volume / audio_out::kFullVolume);
    }
    g_sink->put(out, n);
    g_committed += n;
    g_stats.frames += n;
  }
}

// Hands frames on as machine time passes. Every device has reached the time
// of the previous call when this one comes, so frames up to that time (less
// the resamplers' lag) are complete.
class Committer : public pc::Device {
 public:
  pc::Time last = 0;
  pc::Time next_event() const override { return g_sink ? (last / kStep + 1) * kStep : pc::kNever; }
  void advance(pc::Time t) override {
    if (g_sink) commit_before(last);
    last = t;
  }
  // Frames made before machine time `t` go to the sink.
  static void commit_before(pc::Time t) {
    uint64_t f = frame_of(t, g_sink->rate());
    if (f > g_committed + kMargin) commit_to(f - kMargin);
  }
};
Committer g_committer;

// What the machine's sound devices write into while a sink is open.
class Stage : public pc::SoundOutput {
 public:
  std::unique_ptr<pc::SoundStream> new_stream() override { return std::make_unique<audio_out::Source>(); }
};
Stage g_stage;

// ---------------------------------------------------------------- WAV file
void le32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

// Writes 16-bit stereo frames into a WAV file, no more than `limit` bytes of
// them. Every write is checked: the first failure stops the capture and ends
// the run (run_stop). The header is brought up to date once a second of
// sound, so that even a killed run leaves a file that says how much it holds.
class WavSink : public audio_out::Sink {
 public:
  WavSink(FILE* f, std::string path, int rate, uint64_t limit)
      : f_(f), path_(std::move(path)), rate_(rate), limit_frames_(audio_out::wav_data_limit(limit) / 4) {}
  ~WavSink() override {
    if (!f_ || !header()) return;
    const int closed = std::fclose(f_);
    f_ = nullptr;
    if (closed != 0) report(errno);
  }
  // Writes the header of an empty file; false (errno set, the file closed)
  // when that cannot be done.
  bool start() {
    uint8_t h[audio_out::kWavHeaderBytes];
    audio_out::wav_header(h, rate_, 0);
    if (std::fwrite(h, 1, sizeof h, f_) == sizeof h && std::fflush(f_) == 0) return true;
    const int error = errno;
    std::fclose(f_);
    f_ = nullptr;
    errno = error;
    return false;
  }
  int rate() const override { return rate_; }
  void put(const int16_t* frames, size_t count) override {
    if (!f_ || full_) return;
    if (frames_ + count >= limit_frames_) count = static_cast<size_t>(limit_frames_ - frames_);
    uint8_t bytes[kChunk * 4];
    for (size_t i = 0; i < count * 2; ++i) {  // little-endian whatever the host
      bytes[2 * i] = static_cast<uint8_t>(frames[i]);
      bytes[2 * i + 1] = static_cast<uint8_t>(static_cast<uint16_t>(frames[i]) >> 8);
    }
    if (std::fwrite(bytes, 4, count, f_) != count) return fail();
    frames_ += count;
    if (frames_ == limit_frames_) return stop_at_limit();
    if (frames_ - header_frames_ >= static_cast<uint64_t>(rate_)) header();
  }

 private:
  // Writes the header for the frames so far; false (and the capture ended)
  // when that fails.
  bool header() {
    uint8_t h[audio_out::kWavHeaderBytes];
    audio_out::wav_header(h, rate_, frames_ * 4);
    header_frames_ = frames_;
    if (std::fseek(f_, 0, SEEK_SET) != 0 || std::fwrite(h, 1, sizeof h, f_) != sizeof h ||
        std::fseek(f_, 0, SEEK_END) != 0 || std::fflush(f_) != 0) {
      fail();
      return false;
    }
    return true;
  }
  void stop_at_limit() {
    full_ = true;
    if (!header()) return;
    const uint64_t seconds = frames_ / static_cast<uint64_t>(rate_);
    const bool format = frames_ * 4 == audio_out::kWavMaxData;
    pc::notice(path_ + ": the sound has reached " + std::to_string(frames_ * 4 >> 20) + " MiB, the most " +
               (format ? "a WAV file can hold" : "--wav-max allows") + ": the file ends at " +
               std::to_string(seconds / 60) + " min " + std::to_string(seconds % 60) + " s of sound; the run goes on");
  }
  void fail() {
    const int error = errno;
    // What did reach the file stays playable: the header, rewritten in
    // place past the stream's buffer, counts the whole frames on the disk.
    struct stat info {};
    const uint64_t on_disk = fstat(fileno(f_), &info) == 0 && info.st_size > 44 ? info.st_size - 44 : 0;
    uint8_t h[audio_out::kWavHeaderBytes];
    audio_out::wav_header(h, rate_, std::min(on_disk, frames_ * 4));
    if (pwrite(fileno(f_), h, sizeof h, 0) != static_cast<ssize_t>(sizeof h)) {
      // Nothing more can be done for the file.
    }
    std::fclose(f_);
    f_ = nullptr;
    report(error);
  }
  void report(int error) { run_stop::output_failed("cannot write " + path_ + ": " + std::strerror(error)); }

  FILE* f_;
  std::string path_;
  int rate_;
  uint64_t limit_frames_;
  uint64_t frames_ = 0;
  uint64_t header_frames_ = 0;  // frames the header on the disk counts
  bool full_ = false;
};

#ifndef MORVEK_WITHOUT_SDL
// ---------------------------------------------------------------- SDL device
// The main thread puts frames into the feed; SDL's audio thread takes them.
class SdlSink : public audio_out::Sink {
 public:
  // Frames per callback: 10 ms at 48 kHz, a whole number of milliseconds so
  // that SDL's timer-driven drivers keep time as well as they can. Each
  // callback wakes SDL's audio thread: 5 ms woke it 200 times a second, and
  // a timer-driven driver's oversleeps, a larger share of a shorter sleep,
  // ran its clock slow by several percent.
  static constexpr int kCallbackFrames = 480;

  bool open() {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
    SDL_AudioSpec want{}, have{};
    want.freq = 48000;
    want.format = AUDIO_S16SYS;
    want.channels = 2;
    want.samples = kCallbackFrames;
    want.callback = &SdlSink::callback;
    want.userdata = this;
    // The callback always gets 240 frames: SDL re-blocks for a device that
    // wants another size. (Letting SDL change the size made its dummy
    // driver write past its own buffer while the device waited paused.)
    dev_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
    if (dev_ == 0) {
      SDL_QuitSubSystem(SDL_INIT_AUDIO);
      return false;
    }
    // The window hands a refresh's sound over in one go (real_clock.h).
    const int gap = static_cast<int>(static_cast<uint64_t>(have.freq) * pc::kPacedSleepMax / pc::kSecond);
    feed_ = std::make_unique<audio_out::DeviceFeed>(have.freq, have.samples, gap);
    return true;  // the device starts with the first sound
  }
  ~SdlSink() override {
    if (dev_) {
      SDL_CloseAudioDevice(dev_);
      SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
  }
  int rate() const override { return feed_->rate(); }
  uint64_t lead() const override { return feed_->lead(); }
  double mean_ahead() const override { return feed_->mean_ahead(); }
  uint64_t queued() const override { return feed_->queued(); }
  uint64_t adjusted() const override { return feed_->adjusted(); }
  uint64_t underruns() const override { return feed_->short_takes(); }

  void hold(bool on) override { held_.store(on, std::memory_order_relaxed); }

  void put(const int16_t* frames, size_t count) override {
    const bool was = feed_->started();
    feed_->put(frames, count);
    if (!was && feed_->started()) SDL_PauseAudioDevice(dev_, 0);
  }

 private:
  static void callback(void* self, Uint8* stream, int len) {
    static_cast<SdlSink*>(self)->fill(reinterpret_cast<int16_t*>(stream), static_cast<size_t>(len) / 4);
  }

  // Held (the machine paused), the sound fades out over kFadeFrames and the
  // device then plays silence without taking from the ring, which keeps what
  // follows for the moment the hold ends; then it fades back in.
  void fill(int16_t* out, size_t frames) {
    const bool held = held_.load(std::memory_order_relaxed);
    if (held && gain_ == 0) {
      std::memset(out, 0, frames * 4);
      return;
    }
    feed_->take(out, frames);
    if (!held && gain_ == kFadeFrames) return;
    for (size_t i = 0; i < frames; ++i) {
      gain_ = held ? std::max(gain_ - 1, 0) : std::min(gain_ + 1, kFadeFrames);
      out[2 * i] = static_cast<int16_t>(out[2 * i] * gain_ / kFadeFrames);
      out[2 * i + 1] = static_cast<int16_t>(out[2 * i + 1] * gain_ / kFadeFrames);
    }
  }

  static constexpr int kFadeFrames = 192;  // 4 ms at 48 kHz
  std::atomic<bool> held_{false};
  int gain_ = kFadeFrames;  // the audio thread's, out of kFadeFrames

  SDL_AudioDeviceID dev_ = 0;
  std::unique_ptr<audio_out::DeviceFeed> feed_;  // before the device runs, after it stops
};
#endif  // MORVEK_WITHOUT_SDL

}  // namespace

// ---------------------------------------------------------------- output
void audio_out::open(Sink* sink) {
  close();
  g_sink = sink;
  ++g_generation;
  std::memset(g_mix, 0, sizeof g_mix);
  g_committed = frame_of(pc::now(), sink->rate());
  g_stats = {};
  g_stats.rate = sink->rate();
  g_stats.lead = sink->lead();
  g_committer.last = pc::now();
  pc::attach(&g_committer);
  pc::set_sound_output(&g_stage);
}

void audio_out::close() {
  if (!g_sink) return;
  commit_to(frame_of(pc::now(), g_sink->rate()));
  pc::detach(&g_committer);
  pc::set_sound_output(nullptr);
  g_stats = stats();
  g_sink = nullptr;
  g_owned.reset();  // finishes the WAV file / closes the SDL device
}

bool audio_out::is_open() { return g_sink != nullptr; }

void audio_out::set_volume(int percent) { g_volume = std::clamp(percent, 0, kFullVolume); }

int audio_out::volume() { return g_volume; }

void audio_out::hold(bool on) {
  if (g_sink) g_sink->hold(on);
}

void audio_out::flush() {
  if (g_sink) Committer::commit_before(pc::now());
}

void audio_out::wav_header(uint8_t* h, int rate, uint64_t data_bytes) {
  const uint32_t data = static_cast<uint32_t>(wav_data_limit(data_bytes));
  std::memcpy(h, "RIFF", 4);
  le32(h + 4, 36 + data);
  std::memcpy(h + 8, "WAVEfmt ", 8);
  le32(h + 16, 16);
  le32(h + 20, 1 | (2u << 16));  // PCM, 2 channels
  le32(h + 24, static_cast<uint32_t>(rate));
  le32(h + 28, static_cast<uint32_t>(rate) * 4);
  le32(h + 32, 4 | (16u << 16));  // block align 4, 16 bits
  std::memcpy(h + 36, "data", 4);
  le32(h + 40, data);
}

uint64_t audio_out::wav_data_limit(uint64_t bytes) { return std::min(bytes, kWavMaxData) & ~uint64_t{3}; }

bool audio_out::open_wav(const char* path, int rate, uint64_t max_bytes) {
  FILE* f = std::fopen(path, "wb");
  if (!f) return false;
  auto sink = std::make_unique<WavSink>(f, path, rate, max_bytes);
  if (!sink->start()) return false;
  open(sink.get());
  g_owned = std::move(sink);
  return true;
}

bool audio_out::open_sdl() {
#ifdef MORVEK_WITHOUT_SDL
  return false;
#else
  auto sink = std::make_unique<SdlSink>();
  if (!sink->open()) return false;
  open(sink.get());
  g_owned = std::move(sink);
  return true;
#endif
}

audio_out::Stats audio_out::stats() {
  Stats s = g_stats;
  if (g_sink) {
    s.underruns += g_sink->underruns();
    s.adjusted = g_sink->adjusted();
    s.mean_ahead = g_sink->mean_ahead();
    s.lead = g_sink->lead();
    s.queued = g_sink->queued();
  }
  return s;
}

// ---------------------------------------------------------------- sources
void audio_out::Source::begin(pc::Time t, double rate, size_t count) {
  // A frame's length, worked out again only when the rate changes.
  if (rate != period_rate_) {
    period_rate_ = rate;
    period_ = static_cast<double>(pc::kSecond) / rate;
  }
  const double period = period_;
  const bool continues = generation_ == g_generation && rate == rate_ &&
                         (t > next_time_ ? t - next_time_ : next_time_ - t) < period;
  if (!continues) {
    const int out_rate = g_sink->rate();
    generation_ = g_generation;
    rate_ = rate;
    step_ = static_cast<uint64_t>(rate / out_rate * static_cast<double>(kOne));
    out_pos_ = frame_of(t, out_rate);
    primed_ = false;  // the first frame only primes the interpolation
  }
  // Follow the device's own time stamps, so that rounding never accumulates.
  next_time_ = t + static_cast<pc::Time>(period * static_cast<double>(count) + 0.5);
}

inline void audio_out::Source::emit(int32_t l, int32_t r) {
  uint64_t pos = out_pos_++;
  if (pos < g_committed) {
    ++g_stats.underruns;
    return;
  }
  if (pos - g_committed >= kWindow) return;
  int32_t* acc = g_mix[pos % kWindow];
  acc[0] += l;
  acc[1] += r;
}

// True when `count` input frames map one to one onto output frames that all
// lie inside the mixing window (the stream runs at the sink's rate, in step).
bool audio_out::Source::same_rate_in_window(size_t count) const {
  return primed_ && step_ == kOne && phase_ == 0 && out_pos_ >= g_committed &&
         out_pos_ + count - g_committed <= kWindow;
}

// Adds `count` mono samples, a frame late as the resampler does at the same
// rate: the held frame first, then samples 0 .. count-2; the last is held.
void audio_out::Source::add_mono(const int16_t* samples, size_t count) {
  size_t at = static_cast<size_t>(out_pos_ % kWindow);
  out_pos_ += count;
  g_mix[at][0] += prev_l_;
  g_mix[at][1] += prev_r_;
  at = (at + 1) % kWindow;
  for (size_t from = 0, left = count - 1; left > 0;) {
    const size_t run = std::min(left, kWindow - at);
    frame_ops::add_mono(g_mix[at], samples + from, run);
    from += run;
    left -= run;
    at = 0;
  }
  prev_l_ = prev_r_ = samples[count - 1];
}

// The linear-interpolation resampler, frame by frame with every check: the
// form the runs below are held to, and the one for streams at the sink's
// own rate. `frame(i, l, r)` reads input frame i.
template <class Frame>
void audio_out::Source::resample(size_t count, Frame frame) {
  size_t i = 0;
  if (!primed_) {  // fresh stream: output starts on this frame
    primed_ = true;
    phase_ = 0;
    frame(0, prev_l_, prev_r_);
    i = 1;
  }
  if (step_ == kOne && phase_ == 0) {
    // The sink's own rate, in step with it: each input frame is one output
    // frame, a frame late (the common case, worth its own loop).
    const size_t n = count - i;
    if (n > 0 && out_pos_ >= g_committed && out_pos_ + n - g_committed <= kWindow) {
      // All of it lands in the window: the held frame, then inputs i ..
      // count-2 go straight into the accumulators, in at most two runs.
      size_t at = static_cast<size_t>(out_pos_ % kWindow);
      out_pos_ += n;
      g_mix[at][0] += prev_l_;
      g_mix[at][1] += prev_r_;
      at = (at + 1) % kWindow;
      for (size_t from = i, left = n - 1; left > 0;) {
        const size_t run = std::min(left, kWindow - at);
        int32_t* acc = g_mix[at];
        for (size_t k = 0; k < run; ++k) {
          int32_t l, r;
          frame(from + k, l, r);
          acc[2 * k] += l;
          acc[2 * k + 1] += r;
        }
        from += run;
        left -= run;
        at = 0;
      }
      frame(count - 1, prev_l_, prev_r_);
      return;
    }
    for (; i < count; ++i) {
      int32_t l, r;
      frame(i, l, r);
      emit(prev_l_, prev_r_);
      prev_l_ = l;
      prev_r_ = r;
    }
    return;
  }
  for (; i < count; ++i) {
    int32_t l, r;
    frame(i, l, r);
    while (phase_ < kOne) {
      int32_t f = static_cast<int32_t>(phase_ >> 16);  // 0..65535
      emit(prev_l_ + static_cast<int32_t>((static_cast<int64_t>(l - prev_l_) * f) >> 16),
           prev_r_ + static_cast<int32_t>((static_cast<int64_t>(r - prev_r_) * f) >> 16));
      phase_ += step_;
    }
    phase_ -= kOne;
    prev_l_ = l;
    prev_r_ = r;
  }
}

// Adds `count` interpolated frames at out_pos_ on: straight into the window
// in at most two runs when all of them land inside it, else frame by frame
// (late frames are counted, frames beyond the window dropped).
void audio_out::Source::add_run(const int16_t* l, const int16_t* r, size_t count) {
  if (out_pos_ < g_committed || out_pos_ + count - g_committed > kWindow) {
    for (size_t k = 0; k < count; ++k) emit(l[k], r[k]);
    return;
  }
  size_t at = static_cast<size_t>(out_pos_ % kWindow);
  out_pos_ += count;
  for (size_t from = 0; from < count;) {
    const size_t run = std::min(count - from, kWindow - at);
    int32_t* acc = g_mix[at];
    if (l == r) {
      frame_ops::add_mono(acc, l + from, run);
    } else {
      frame_ops::add_pair(acc, l + from, r + from, run);
    }
    from += run;
    at = 0;
  }
}

// The resampler in runs: up to kRunFrames input frames at a time are put
// into arrays of 16-bit frames behind the frame held from before, and the
// outputs between them interpolated in one loop (eight at a time where the
// processor has AVX2). `frame(i, l, r)` reads input frame i. Gives what
// resample() gives, to the bit.
template <class Frame>
void audio_out::Source::resample_runs(size_t count, bool stereo, Frame frame) {
  size_t i = 0;
  if (!primed_) {
    primed_ = true;
    phase_ = 0;
    frame(0, prev_l_, prev_r_);
    i = 1;
  }
  constexpr size_t kRunFrames = 1024, kMost = 2048;
  int16_t wl[kRunFrames + 1], wr[kRunFrames + 1], outl[kMost], outr[kMost];
  while (i < count) {
    const size_t n = std::min(count - i, kRunFrames);
    wl[0] = static_cast<int16_t>(prev_l_);
    wr[0] = static_cast<int16_t>(prev_r_);
    for (size_t k = 0; k < n; ++k) {
      int32_t l, r;
      frame(i + k, l, r);
      wl[k + 1] = static_cast<int16_t>(l);
      wr[k + 1] = static_cast<int16_t>(r);
    }
    uint64_t p = phase_;
    size_t at = 0;  // input frames behind the phase's origin
    while ((p >> 32) < n - at) {
      uint64_t pr = p;
      const size_t made = frame_ops::interpolate(wl + at, n - at, &p, step_, outl, kMost);
      if (stereo) frame_ops::interpolate(wr + at, n - at, &pr, step_, outr, kMost);
      add_run(outl, stereo ? outr : outl, made);
      const size_t behind = std::min(static_cast<size_t>(p >> 32), n - at);
      at += behind;
      p -= static_cast<uint64_t>(behind) << 32;
    }
    phase_ = p - (static_cast<uint64_t>(n - at) << 32);
    prev_l_ = wl[n];
    prev_r_ = wr[n];
    i += n;
  }
}

// Interpolates stereo frames w[0 .. n] (packed as frame_ops::interpolate_stereo
// takes them) from `*phase` on, straight into the accumulators at out_pos_ on
// as far as they lie in one straight stretch of the window; a frame that is
// late or beyond the window goes through emit(). Returns the outputs made.
size_t audio_out::Source::add_stereo_run(const uint32_t* w, size_t n, uint64_t* phase) {
  size_t made = 0;
  if (out_pos_ >= g_committed && out_pos_ - g_committed < kWindow) {
    const size_t at = static_cast<size_t>(out_pos_ % kWindow);
    const size_t room = static_cast<size_t>(std::min<uint64_t>(kWindow - at, g_committed + kWindow - out_pos_));
    made = frame_ops::interpolate_stereo(w, n, phase, step_, g_mix[at], room);
    out_pos_ += made;
  }
  if (made == 0) {
    int32_t pair[2] = {0, 0};
    made = frame_ops::interpolate_stereo_plain(w, n, phase, step_, pair, 1);
    if (made) emit(pair[0], pair[1]);
  }
  return made;
}

// resample_runs for stereo 16-bit frames: up to kRunFrames of them at a time
// behind the frame held from before, as they lie in memory (a left and a
// right sample to a 32-bit word), and interpolated into the accumulators in
// one pass for both channels. Gives what resample() gives, to the bit.
void audio_out::Source::resample_stereo_runs(const int16_t* frames, size_t count) {
  static_assert(std::endian::native == std::endian::little, "frames are packed as they lie in memory");
  size_t i = 0;
  if (!primed_) {
    primed_ = true;
    phase_ = 0;
    prev_l_ = frames[0];
    prev_r_ = frames[1];
    i = 1;
  }
  constexpr size_t kRunFrames = 1024, kReadAhead = 7;  // frames the vector form may read past the run
  uint32_t w[kRunFrames + 1 + kReadAhead];
  while (i < count) {
    const size_t n = std::min(count - i, kRunFrames);
    w[0] = static_cast<uint16_t>(prev_l_) | static_cast<uint32_t>(static_cast<uint16_t>(prev_r_)) << 16;
    std::memcpy(w + 1, frames + 2 * i, n * sizeof(uint32_t));
    std::fill_n(w + n + 1, kReadAhead, 0u);
    uint64_t p = phase_;
    size_t at = 0;  // input frames behind the phase's origin
    while ((p >> 32) < n - at) {
      add_stereo_run(w + at, n - at, &p);
      const size_t behind = std::min(static_cast<size_t>(p >> 32), n - at);
      at += behind;
      p -= static_cast<uint64_t>(behind) << 32;
    }
    phase_ = p - (static_cast<uint64_t>(n - at) << 32);
    prev_l_ = static_cast<int16_t>(w[n]);
    prev_r_ = static_cast<int16_t>(w[n] >> 16);
    i += n;
  }
}

void audio_out::use_frame_by_frame_resampler(bool on) { g_frame_by_frame = on; }

// A stream at another rate than the sink's, or out of step with it.
template <class Frame>
void audio_out::Source::resample_any(size_t count, bool stereo, Frame frame) {
  if (g_frame_by_frame || step_ == 0 || (step_ == kOne && (phase_ == 0 || !primed_))) {
    resample(count, frame);
  } else {
    resample_runs(count, stereo, frame);
  }
}

void audio_out::Source::write_stereo_s16(pc::Time t, double rate, const int16_t* frames, size_t count) {
  if (!g_sink || count == 0 || rate <= 0) return;
  begin(t, rate, count);
  const auto frame = [frames](size_t i, int32_t& l, int32_t& r) {
    l = frames[2 * i];
    r = frames[2 * i + 1];
  };
  if (g_frame_by_frame || step_ == 0 || (step_ == kOne && (phase_ == 0 || !primed_))) {
    resample(count, frame);
  } else {
    resample_stereo_runs(frames, count);
  }
}

void audio_out::Source::write_mono_s16(pc::Time t, double rate, const int16_t* samples, size_t count) {
  if (!g_sink || count == 0 || rate <= 0) return;
  begin(t, rate, count);
  if (same_rate_in_window(count) && !g_frame_by_frame) {
    // The Sound Blaster's usual case: widen and add four samples at a time.
    add_mono(samples, count);
    return;
  }
  resample_any(count, false, [samples](size_t i, int32_t& l, int32_t& r) { l = r = samples[i]; });
}

// The frame held from before is one an 8-bit mono stream can have made
// (not the last of a 16-bit stream at the same rate).
bool audio_out::Source::holds_a_byte() const {
  return !primed_ || (prev_l_ == prev_r_ && (prev_l_ & 0xFF) == 0 && prev_l_ >= -32768 && prev_l_ <= 127 * 256);
}

// resample_runs for the 8-bit card's bytes: interpolated straight from the
// bytes (frame_ops::interpolate_u8) rather than widened one by one into
// 16-bit frames first, and mono, so one channel's work. Gives what
// resample_runs gives, to the bit.
void audio_out::Source::resample_u8_runs(const uint8_t* samples, size_t count) {
  size_t i = 0;
  if (!primed_) {
    primed_ = true;
    phase_ = 0;
    prev_l_ = prev_r_ = (samples[0] - 128) * 256;
    i = 1;
  }
  constexpr size_t kRunFrames = 1024, kMost = 2048;
  // The held byte, the run, and the bytes the vector form may read past it.
  uint8_t w[1 + kRunFrames + frame_ops::kBytesReadPast];
  int16_t out[kMost];
  while (i < count) {
    const size_t n = std::min(count - i, kRunFrames);
    w[0] = static_cast<uint8_t>((prev_l_ >> 8) + 128);
    std::memcpy(w + 1, samples + i, n);
    std::memset(w + n + 1, 0, frame_ops::kBytesReadPast);
    uint64_t p = phase_;
    size_t at = 0;
    while ((p >> 32) < n - at) {
      // Straight into the accumulators where the outputs all fall inside
      // the mixing window without wrapping; else through add_run.
      const size_t slot = static_cast<size_t>(out_pos_ % kWindow);
      const size_t room = std::min(kMost, kWindow - slot);
      if (out_pos_ >= g_committed && out_pos_ + room - g_committed <= kWindow) {
        out_pos_ += frame_ops::interpolate_u8_add(w + at, n - at, &p, step_, g_mix[slot], room);
      } else {
        add_run(out, out, frame_ops::interpolate_u8(w + at, n - at, &p, step_, out, kMost));
      }
      const size_t behind = std::min(static_cast<size_t>(p >> 32), n - at);
      at += behind;
      p -= static_cast<uint64_t>(behind) << 32;
    }
    phase_ = p - (static_cast<uint64_t>(n - at) << 32);
    prev_l_ = prev_r_ = (w[n] - 128) * 256;
    i += n;
  }
}

void audio_out::Source::write_mono_u8(pc::Time t, double rate, const uint8_t* samples, size_t count) {
  if (!g_sink || count == 0 || rate <= 0) return;
  begin(t, rate, count);
  const bool by_frame = g_frame_by_frame || step_ == 0 || (step_ == kOne && (phase_ == 0 || !primed_));
  if (!by_frame && holds_a_byte()) {
    resample_u8_runs(samples, count);
    return;
  }
  resample_any(count, false, [samples](size_t i, int32_t& l, int32_t& r) { l = r = (samples[i] - 128) * 256; });
}
