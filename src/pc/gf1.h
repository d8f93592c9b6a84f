// The UltraSound's sound chip, the GF1: a wavetable synthesizer with its own
// sample memory, modelled at the level of its registers.
//
// - Card memory: 256, 512, 768 KiB or 1 MiB of 8-bit DRAM behind a 20-bit
//   address. An address beyond the memory that is fitted holds nothing: it
//   never reads back what was written to it (it reads the complement).
// - 32 voices, of which the first `active` (14 .. 32) are played. Each reads
//   signed 8-bit or 16-bit data (kData16) from card memory at its own rate
//   with linear interpolation, once forward, in a forward loop or in a
//   bidirectional loop,
//   at a 12-bit logarithmic volume (4-bit exponent, 8-bit mantissa: 0xFFF is
//   full scale, every 0x100 less is half) that a ramp can move smoothly, and at
//   one of 16 balance positions.
// - Output: stereo at 617400 / active frames per second (44100 Hz with 14
//   voices, 23746 Hz with 26), rendered as machine time passes and sent to the
//   machine's sound output. Each voice is mixed at 1/32 of full scale so that
//   32 voices at full volume cannot clip.
// - Timer 1 (80 us units) and timer 2 (320 us units), raising the card's IRQ
//   at every expiry while enabled.
//
// - Addressing: an 8-bit voice's addresses (begin, loop start, end and its
//   position) count bytes, 20 bits. A 16-bit voice's addresses count 16-bit
//   samples, 19 bits: sample n is the little-endian pair of bytes 2n (low)
//   and 2n + 1 (high), so 16-bit data lie at even byte addresses and a
//   16-bit voice reaches all of the fitted memory. The same step plays a
//   16-bit voice at the same rate in samples as an 8-bit one.
//
// Everything runs in machine time on the main thread: the card is a
// pc::Device whose next event is the next timer expiry.
#pragma once

#include <cstddef>
#include <cstdint>

#include "pc/host.h"
#include "pc/pc.h"

namespace gf1 {

constexpr int kVoices = 32;
constexpr int kMinActive = 14;
constexpr uint32_t kMaxMemory = 1u << 20;
constexpr uint32_t kAddressMask = kMaxMemory - 1;
constexpr uint32_t kWordMask = kAddressMask >> 1;  // the addresses of a 16-bit voice
constexpr uint16_t kMaxVolume = 0xFFF;

// Voice control bits (the values of the voice mode).
constexpr uint8_t kStopped = 0x01;   // the voice does not run
constexpr uint8_t kData16 = 0x04;    // 16-bit data, addressed by sample (see above)
constexpr uint8_t kLoop = 0x08;      // loop back at the end
constexpr uint8_t kBidir = 0x10;     // with kLoop: reverse at both loop points
constexpr uint8_t kBackward = 0x40;  // the voice runs toward lower addresses

// IRQ status bits.
constexpr uint8_t kTimer1Irq = 0x04;
constexpr uint8_t kTimer2Irq = 0x08;

struct Config {
  uint16_t port = 0x240;
  int irq = 5;
  int dma = 1;
  uint32_t memory = kMaxMemory;  // bytes: 262144, 524288, 786432 or 1048576
};

// The card the environment describes: "ULTRASND" ("port,dma1,dma2,irq1,irq2",
// the port hexadecimal) and, optionally, "MORVEK_GUS_MEMORY" (KiB: 256, 512,
// 768 or 1024). Returns false when "ULTRASND" is not set.
bool config_from_environment(Config* cfg);

// What one voice is doing, for tests.
struct VoiceState {
  uint8_t control;
  double position;  // in the voice's addresses (bytes, or samples of 16-bit data), with its fraction
  uint32_t loop_start, end;
  double step;      // addresses per output frame
  uint16_t volume;
  bool ramping;
  uint8_t balance;
};

class Card;

// Puts a card into the machine (replacing one already there) / takes it out.
// A card is never placed over ports the machine's own devices answer (its
// ports are base .. base + 0xF and base + 0x100 .. base + 0x10F) nor on an
// IRQ line one of them uses: install then says why in a notice, leaves the
// machine without an UltraSound and returns false.
bool install(const Config& cfg);
void remove();
// Installs the card "ULTRASND" describes, if it is set; true when installed.
bool install_from_environment();
// The card that answers at `port`, or nullptr. Before install() or remove()
// was ever called, the first call installs the card of the environment.
Card* card_at(int port);
// The installed card, or nullptr.
Card* card();
// Tests: voices rendered frame by frame with every check (the reference
// form of the renderer) instead of in runs between events.
void use_plain_voice_renderer(bool on);

class Card final : public pc::Device {
 public:
  static constexpr size_t kChunk = 512;  // frames rendered in one go
  explicit Card(const Config& cfg);
  ~Card() override;

  const Config& config() const { return cfg_; }

  // ---------------------------------------------------------- memory
  void poke(uint32_t address, uint8_t value) {
    address &= kAddressMask;
    // No DRAM answers beyond the fitted memory: what reads back there is
    // never what was written.
    mem_[address] = address < cfg_.memory ? value : static_cast<uint8_t>(~value);
  }
  uint8_t peek(uint32_t address) const;
  // What poke() of bytes[i] at address + i does, for i < count.
  void poke_block(uint32_t address, const uint8_t* bytes, uint32_t count);

  // ---------------------------------------------------------- global
  // Stops every voice, silences it and sets the number of active voices
  // (limited to 14 .. 32). Timers and output switches are kept.
  void reset(int active);
  int active() const { return active_; }
  double output_rate() const;
  void set_output(bool on) { output_on_ = on; }
  bool output() const { return output_on_; }
  void set_line_in(bool on) { line_in_ = on; }
  bool line_in() const { return line_in_; }

  // ---------------------------------------------------------- timers
  // Timer 1 counts units of 80 us, timer 2 of 320 us; count 1 .. 256.
  void start_timer(int timer, int count);
  void stop_timer(int timer);
  bool timer_running(int timer) const;
  // Reads and clears the IRQ status (kTimer1Irq, kTimer2Irq).
  uint8_t take_irq_status();

  // ---------------------------------------------------------- voices
  // Starts voice `v` at `begin` toward `end` (exclusive), looping back to
  // `loop_start` as `mode` (kLoop, kBidir, kBackward) says; with kData16 the
  // addresses count 16-bit samples.
  void start_voice(int v, uint32_t begin, uint32_t loop_start, uint32_t end, uint8_t mode);
  void stop_voice(int v);
  // Rate in Hz at the present output rate.
  void set_frequency(int v, uint32_t hz);
  void set_balance(int v, int balance);  // 0 left .. 15 right
  uint16_t volume(int v) const;
  void set_volume(int v, uint16_t volume);
  // Moves the volume from `start` to `end` by (rate & 63) every 8^(rate >> 6)
  // frames, then holds it.
  void ramp_volume(int v, uint16_t start, uint16_t end, uint8_t rate);
  VoiceState voice_state(int v) const;

  // ---------------------------------------------------------- output
  // Renders the next `frames` frames of interleaved stereo into `out`: what
  // advance() does as machine time passes, here without the clock (for
  // measurements). Nothing goes to the sound output.
  void render(int16_t* out, size_t frames);
  // Frames rendered as machine time passed, since install.
  uint64_t frames_played() const { return frames_; }
  void set_irq(int irq) { irq_ = irq; }

  // pc::Device
  pc::Time next_event() const override;
  void advance(pc::Time t) override;

 private:
  struct Voice {
    uint8_t control = kStopped;
    uint32_t loop_start = 0, end = 0;  // the voice's addresses; end is exclusive
    int64_t pos = 0;                   // address, 32 fraction bits
    int64_t step = 0;                  // addresses per frame, 32 fraction bits
    int64_t lo = 0, hi = 0;            // the turning points of the position
    uint16_t volume = 0;               // 12-bit logarithmic
    uint16_t ramp_end = 0;
    uint8_t ramp_inc = 0;
    uint16_t ramp_every = 1, ramp_wait = 1;  // frames between ramp updates
    bool ramping = false;
    uint8_t balance = 7;
    int32_t gain_l = 0, gain_r = 0;  // linear, 2^24 = full scale
    int32_t last_x = 0;              // the last data value played (16-bit)
  };
  struct Timer {
    bool running = false;
    pc::Time period = 0;
    pc::Time next = pc::kNever;
  };

  Voice* voice(int v);
  void render_voice(Voice& v, int32_t* acc, size_t frames);
  void render_voice_plain(Voice& v, int32_t* acc, size_t frames);
  void ramp_run(Voice& v, int32_t* acc, size_t run, int64_t step);
  void mix_run(Voice& v, int32_t* acc, size_t run, int64_t step, const int32_t* gain_l, const int32_t* gain_r);
  int32_t sample_at(int64_t pos) const;
  int32_t sample16_at(int64_t pos) const;
  int32_t value_at(const Voice& v, int64_t pos) const;
  void ramp_step(Voice& v);
  static uint64_t frames_to_wrap(const Voice& v);
  static uint64_t frames_to_ramp_end(const Voice& v);
  void ramp_by(Voice& v, size_t frames);
  void wrap(Voice& v);
  void halt(Voice& v);
  void update_gain(Voice& v);
  void drop_output(Voice& v, int32_t drop_l, int32_t drop_r);
  void add_tails(int32_t* acc, size_t frames);
  void reanchor();
  uint64_t frames_by(pc::Time t) const;
  pc::Time time_of(uint64_t frame) const;

  Config cfg_;
  uint8_t* mem_;  // kMaxMemory + guard bytes that read 0 (the interpolation's look-ahead and the vector reads)
  Voice voices_[kVoices];
  // The voices that may play or ramp (bit v for voice v): every voice
  // outside it is stopped and not ramping. Only start_voice and ramp_volume
  // make a voice busy; render takes out those it finds idle.
  uint32_t busy_ = 0;
  int irq_;
  int active_ = kMinActive;
  bool output_on_ = false;
  bool line_in_ = true;
  Timer timers_[2];
  uint8_t irq_status_ = 0;

  pc::Time anchor_ = 0;      // machine time of frame anchor_frame_
  uint64_t anchor_frame_ = 0;
  uint64_t frames_ = 0;      // frames rendered since install
  pc::Time last_time_ = 0;
  int32_t tail_l_ = 0, tail_r_ = 0;  // what stopped voices leave to die away
  // The voices' sums of a render, left at 0 between renders, and of the
  // frames past a render's last that the vector runs add 0 to.
  static constexpr size_t kMixSpare = 8;
  int32_t mix_[(kChunk + kMixSpare) * 2] = {};
  pc::SoundLine sound_;
};

}  // namespace gf1
