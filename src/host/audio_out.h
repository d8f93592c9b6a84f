// The machine's sound output towards the host.
//
// Sound devices (the Sound Blaster's DSP, the UltraSound) each write their
// samples into a stream of this output stage (a Source, opened for them by
// their pc::SoundLine while the output is open) as they produce them, stamped
// with the machine time of the first one, at their own rate, mono or stereo.
// The output resamples every source to the sink's rate by linear interpolation,
// mixes the sources at their places in time, and hands finished stereo
// frames to the sink a little behind the machine's clock: the SDL host plays
// them through an audio device (fed from a lock-free single-producer ring that
// the audio callback drains), the headless host writes them to a WAV file.
//
// Everything runs on the main thread inside pc::poll() except the SDL audio
// callback, which only drains the ring.
#pragma once

#include <cstddef>
#include <cstdint>

#include "pc/pc.h"

namespace audio_out {

// Where finished frames go: interleaved stereo 16-bit frames at rate().
class Sink {
 public:
  virtual ~Sink() = default;
  virtual int rate() const = 0;
  virtual void put(const int16_t* frames, size_t count) = 0;
  // Frames the sink keeps queued ahead of the device (its added delay).
  virtual uint64_t lead() const { return 0; }
  // Frames a frame found queued ahead of it, on average, when it was put.
  virtual double mean_ahead() const { return 0; }
  // Frames queued for the device now.
  virtual uint64_t queued() const { return 0; }
  // Frames dropped or repeated to follow the device's clock.
  virtual uint64_t adjusted() const { return 0; }
  // Times the device found nothing to play.
  virtual uint64_t underruns() const { return 0; }
  // The machine is paused (on) or runs again (off): a device fades out
  // and in rather than running dry.
  virtual void hold(bool /* on */) {}
};

// Starts sending the machine's sound to `sink` (replacing any other; the
// caller keeps ownership), and becomes the machine's sound output
// (pc::set_sound_output). Frames are numbered from machine time 0.
void open(Sink* sink);
// Hands over everything up to the machine's now, then stops the output (the
// machine has none until the next open). The sinks opened by open_wav /
// open_sdl are finished and freed.
void close();
bool is_open();
// Hands over the frames up to the machine's now (less the resamplers' lag of
// a few frames). Only when every device has reached now, i.e. outside
// pc::poll(): the window host does it before it sleeps.
void flush();

// The loudness of everything handed to the sink, in percent (0..100, kept
// within). The sound devices' own numbers are untouched: the scaling is the
// last step before the sink.
constexpr int kFullVolume = 100;
void set_volume(int percent);
int volume();
// The machine stops (on) or goes on (off): the sink is told (Sink::hold).
void hold(bool on);

// Writes 16-bit stereo PCM at `rate` into a WAV file, at most `max_bytes`
// of sound (and never more than the format can count): at the limit the
// capture stops with a notice and the machine runs on. Returns false (errno
// set) when the file cannot be created. A write that fails later ends the
// capture and the run (run_stop::output_failed).
constexpr uint64_t kWavMaxDefault = 1024ull << 20;  // 1 GiB: 1 h 41 min at 44.1 kHz
bool open_wav(const char* path, int rate = 44100, uint64_t max_bytes = kWavMaxDefault);

// The WAV file's header counts the file's size less 8 bytes in 32 bits: the
// sound it holds can be no longer than this.
constexpr size_t kWavHeaderBytes = 44;
constexpr uint64_t kWavMaxData = (0xFFFFFFFFull - (kWavHeaderBytes - 8)) & ~uint64_t{3};
// `bytes` of sound cut to what a WAV file can hold, in whole frames.
uint64_t wav_data_limit(uint64_t bytes);
// The 44-byte header of a file of 16-bit stereo PCM at `rate` holding
// `data_bytes` of sound (cut to wav_data_limit).
void wav_header(uint8_t* header, int rate, uint64_t data_bytes);
// SDL host: opens the default SDL audio device (48 kHz stereo asked; the
// rate SDL gives is used). Returns false when no device can be opened; the
// machine then runs silent.
bool open_sdl();

struct Stats {
  uint64_t frames;     // frames handed to the sink
  uint64_t underruns;  // SDL: callbacks that found the ring short; both: source
                       // frames that came after their time had been handed on
  uint64_t adjusted;   // SDL: frames dropped or repeated to follow the device's clock
  int rate;            // the sink's frames per second
  uint64_t lead;       // frames the sink keeps queued ahead of the device (now)
  double mean_ahead;   // frames a frame waited behind, on average, in the sink
  uint64_t queued;     // frames queued for the device now
};
Stats stats();

// Tests: every stream resampled frame by frame with every check (the
// reference form) instead of in runs.
void use_frame_by_frame_resampler(bool on);

// One device's stream of samples (pc::SoundStream says how writes follow one
// another). Nothing is written while no sink is open; a stream that wrote
// into an earlier output starts anew in the next.
class Source final : public pc::SoundStream {
 public:
  void write_mono_u8(pc::Time t, double rate, const uint8_t* samples, size_t count) override;
  void write_mono_s16(pc::Time t, double rate, const int16_t* samples, size_t count) override;
  void write_stereo_s16(pc::Time t, double rate, const int16_t* frames, size_t count) override;

 private:
  void begin(pc::Time t, double rate, size_t count);
  template <class Frame>
  void resample(size_t count, Frame frame);
  template <class Frame>
  void resample_runs(size_t count, bool stereo, Frame frame);
  template <class Frame>
  void resample_any(size_t count, bool stereo, Frame frame);
  void add_run(const int16_t* l, const int16_t* r, size_t count);
  void resample_stereo_runs(const int16_t* frames, size_t count);
  size_t add_stereo_run(const uint32_t* w, size_t n, uint64_t* phase);
  bool same_rate_in_window(size_t count) const;
  bool holds_a_byte() const;
  void resample_u8_runs(const uint8_t* samples, size_t count);
  void add_mono(const int16_t* samples, size_t count);
  void emit(int32_t l, int32_t r);

  double rate_ = 0;
  double period_rate_ = 0, period_ = 0;  // nanoseconds per frame at period_rate_
  pc::Time next_time_ = 0;   // where the stream continues
  uint64_t out_pos_ = 0;     // next output frame
  uint64_t phase_ = 0;       // 32.32 position between prev_ and the next input
  uint64_t step_ = 0;        // input frames per output frame, 32.32
  int32_t prev_l_ = 0, prev_r_ = 0;
  bool primed_ = false;
  uint64_t generation_ = 0;  // the output this stream was anchored in
};

}  // namespace audio_out
