// Small synthesis toolkit for the content generator: deterministic noise,
// filters, oscillators and envelopes on float buffers, and the conversion to
// the module's 8-bit signed sample data. Everything is computed from code; the
// same seed always gives the same bytes.
#pragma once

#include <cstdint>
#include <vector>

namespace music {

using Wave = std::vector<float>;

inline constexpr float kPi = 3.14159265358979f;

// xorshift generator: the content generator's own, so that making content
// never disturbs the game's random sequence.
class Rng {
 public:
  explicit Rng(uint32_t seed) : s_(seed ? seed : 0x9E3779B9u) {}
  uint32_t next() {
    s_ ^= s_ << 13;
    s_ ^= s_ >> 17;
    s_ ^= s_ << 5;
    return s_;
  }
  float uniform() { return static_cast<float>(next() >> 8) / 16777216.0f; }  // 0..1
  float white() { return uniform() * 2.0f - 1.0f; }                          // -1..1
  float range(float lo, float hi) { return lo + (hi - lo) * uniform(); }

 private:
  uint32_t s_;
};

// Second-order IIR section (the usual cookbook forms).
struct Biquad {
  float b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
  float z1 = 0, z2 = 0;

  static Biquad lowpass(float hz, float q, float rate);
  static Biquad highpass(float hz, float q, float rate);
  static Biquad bandpass(float hz, float q, float rate);  // 0 dB peak gain
  void retune_bandpass(float hz, float q, float rate);    // keeps the state
  void retune_lowpass(float hz, float q, float rate);
  float run(float x) {
    const float y = b0 * x + z1;
    z1 = b1 * x - a1 * y + z2;
    z2 = b2 * x - a2 * y;
    return y;
  }
};

// One-pole smoother / lowpass.
struct OnePole {
  float a = 0, y = 0;
  OnePole(float hz, float rate);
  float run(float x) { return y += a * (x - y); }
};

// Piecewise-linear curve over time in seconds: {t, value} points.
struct Curve {
  std::vector<std::pair<float, float>> points;
  float at(float t) const;
};

int samples_for(float seconds, float rate);
void scale_to_peak(Wave& w, float peak);
void fade_out_tail(Wave& w, int n);  // linear fade over the last n samples
float peak_of(const Wave& w);
Wave tanh_drive(const Wave& w, float drive);

// A loop of `length` samples built from sine partials, each of which makes a
// whole number of cycles in the loop, so that the loop is seamless.
struct Partial {
  int cycles;
  float amp;
  float phase;  // 0..1
};
Wave additive_loop(int length, const std::vector<Partial>& partials);

// A band-limited sawtooth of `cycles` cycles in `length` samples as partials,
// harmonic h weighted by 1/h times `tilt`(h) (its own filter shape).
// `rng` gives random phases (a smoother, less peaky sum); nullptr: all zero.
void add_saw(std::vector<Partial>& out, int length, int cycles, float amp, int max_harmonic,
             float (*tilt)(int harmonic, float arg), float tilt_arg, Rng* rng);

// Two-pole resonator with unity gain at 0 Hz; a cascade of them with the
// frequencies and bandwidths of a voice's formants shapes a glottal source
// into a vowel. Frequency and bandwidth may change from sample to sample.
struct Resonator {
  float y1 = 0, y2 = 0;
  float run(float x, float hz, float bandwidth, float rate);
};

// Band-limited sawtooth oscillator (polyBLEP) with a running phase, for
// sources whose pitch moves.
struct SawOsc {
  float phase = 0;
  float run(float hz, float rate);
};

// Runs a filter over a periodic loop until it is in its steady state, so the
// filtered loop is as seamless as the input.
template <class F>
void filter_loop(Wave& w, F&& f) {
  for (float x : w) f(x);
  for (float& x : w) x = f(x);
}

// 8-bit signed data, the peak of `w` mapped to `peak` (at most 127).
std::vector<int8_t> to_pcm8(const Wave& w, float peak = 127.0f);

}  // namespace music
