/*
 * Implements the float-buffer helpers that synth.h declares: filter design, curve lookup, level
 * and fade tools, additive loop building, per-sample resonator and saw oscillators, and the final
 * 8-bit conversion. The three Biquad designs all go through prepare and set, which turn a
 * frequency and Q into normalized coefficients. The retune methods rewrite only the coefficients,
 * so the z1/z2 state carries on across a retune. to_pcm8 is the last step: it normalizes a
 * finished wave into signed 8-bit data.
 */
#include "music/synth.h"

#include <algorithm>
#include <cmath>

namespace music {

namespace {
struct Coeff {
  float w, cs, sn, alpha;
};
Coeff prepare(float hz, float q, float rate) {
  // Keeps the angle below Nyquist; e.g. at rate 22050 a request for 20000 Hz becomes 10804.5 Hz.
  // alpha is sin(w)/(2q), which sets the bandwidth.
  hz = std::clamp(hz, 10.0f, rate * 0.49f);
  const float w = 2.0f * kPi * hz / rate;
  return {w, std::cos(w), std::sin(w), std::sin(w) / (2.0f * q)};
}
// Dividing by a0 gives run's difference equation an implied leading coefficient of 1; z1 and z2
// are left alone, which is how a retune keeps the filter's state.
void set(Biquad& b, float b0, float b1, float b2, float a0, float a1, float a2) {
  b.b0 = b0 / a0;
  b.b1 = b1 / a0;
  b.b2 = b2 / a0;
  b.a1 = a1 / a0;
  b.a2 = a2 / a0;
}
}  // namespace

Biquad Biquad::lowpass(float hz, float q, float rate) {
  Biquad b;
  b.retune_lowpass(hz, q, rate);
  return b;
}

void Biquad::retune_lowpass(float hz, float q, float rate) {
  const Coeff c = prepare(hz, q, rate);
  set(*this, (1 - c.cs) / 2, 1 - c.cs, (1 - c.cs) / 2, 1 + c.alpha, -2 * c.cs, 1 - c.alpha);
}

Biquad Biquad::highpass(float hz, float q, float rate) {
  Biquad b;
  const Coeff c = prepare(hz, q, rate);
  set(b, (1 + c.cs) / 2, -(1 + c.cs), (1 + c.cs) / 2, 1 + c.alpha, -2 * c.cs, 1 - c.alpha);
  return b;
}

Biquad Biquad::bandpass(float hz, float q, float rate) {
  Biquad b;
  b.retune_bandpass(hz, q, rate);
  return b;
}

void Biquad::retune_bandpass(float hz, float q, float rate) {
  const Coeff c = prepare(hz, q, rate);
  set(*this, c.alpha, 0, -c.alpha, 1 + c.alpha, -2 * c.cs, 1 - c.alpha);
}

// Per-sample decay coefficient; e.g. hz = rate/(2π) gives a = 1 - e^-1 ≈ 0.632 of the gap closed
// each sample.
OnePole::OnePole(float hz, float rate) : a(1.0f - std::exp(-2.0f * kPi * hz / rate)) {}

// Points must be sorted by time. Before the first point and after the last, the end values hold;
// two points at the same time make a step to the later value.
float Curve::at(float t) const {
  if (points.empty()) return 0;
  if (t <= points.front().first) return points.front().second;
  for (size_t i = 1; i < points.size(); ++i) {
    if (t <= points[i].first) {
      const auto& [t0, v0] = points[i - 1];
      const auto& [t1, v1] = points[i];
      return t1 > t0 ? v0 + (v1 - v0) * (t - t0) / (t1 - t0) : v1;
    }
  }
  return points.back().second;
}

int samples_for(float seconds, float rate) { return static_cast<int>(seconds * rate + 0.5f); }

float peak_of(const Wave& w) {
  float p = 0;
  for (float x : w) p = std::max(p, std::fabs(x));
  return p;
}

void scale_to_peak(Wave& w, float peak) {
  const float p = peak_of(w);
  // A silent wave is left unchanged rather than divided by zero.
  if (p <= 0) return;
  for (float& x : w) x *= peak / p;
}

void fade_out_tail(Wave& w, int n) {
  n = std::min<int>(n, static_cast<int>(w.size()));
  // The gain falls from 1 - 1/n to exactly 0 on the final sample; n is cut to the wave's size, and
  // n <= 0 changes nothing.
  for (int i = 0; i < n; ++i) w[w.size() - n + i] *= 1.0f - static_cast<float>(i + 1) / n;
}

Wave tanh_drive(const Wave& w, float drive) {
  Wave out(w.size());
  for (size_t i = 0; i < w.size(); ++i) out[i] = std::tanh(w[i] * drive);
  return out;
}

Wave additive_loop(int length, const std::vector<Partial>& partials) {
  std::vector<float> table(static_cast<size_t>(length));
  for (int i = 0; i < length; ++i) table[i] = std::sin(2.0f * kPi * i / length);
  Wave w(static_cast<size_t>(length), 0.0f);
  for (const Partial& p : partials) {
    // The partial's phase as a table offset; int64 keeps cycles * i from overflowing before the
    // modulo, so every read lands on an exact table entry.
    const int64_t start = static_cast<int64_t>(p.phase * length);
    for (int i = 0; i < length; ++i) w[i] += p.amp * table[static_cast<size_t>((start + static_cast<int64_t>(p.cycles) * i) % length)];
  }
  return w;
}

void add_saw(std::vector<Partial>& out, int length, int cycles, float amp, int max_harmonic,
             float (*tilt)(int, float), float tilt_arg, Rng* rng) {
  // Stops at max_harmonic or below half the loop length; e.g. length 256 with 8 cycles allows h up
  // to 15 (15 * 8 = 120 < 128).
  for (int h = 1; h <= max_harmonic && h * cycles < length / 2; ++h) {
    const float a = amp / h * (tilt ? tilt(h, tilt_arg) : 1.0f);
    out.push_back({h * cycles, a, rng ? rng->uniform() : 0.0f});
  }
}

float Resonator::run(float x, float hz, float bandwidth, float rate) {
  const float r = std::exp(-kPi * bandwidth / rate);
  const float c = -r * r;
  const float b = 2.0f * r * std::cos(2.0f * kPi * hz / rate);
  // With a = 1 - b - c, a constant input x settles at y = x, which gives the unity gain at 0 Hz.
  const float a = 1.0f - b - c;
  const float y = a * x + b * y1 + c * y2;
  y2 = y1;
  y1 = y;
  return y;
}

float SawOsc::run(float hz, float rate) {
  const float dt = std::clamp(hz / rate, 0.0f, 0.5f);
  float v = 2.0f * phase - 1.0f;
  // polyBLEP: smooth the jump at the wrap over one sample on each side.
  if (phase < dt) {
    const float t = phase / dt;
    // Just after the wrap: at t = 0 the raw -1 becomes 0.
    v -= t + t - t * t - 1.0f;
  } else if (phase > 1.0f - dt) {
    const float t = (phase - 1.0f) / dt;
    // Just before the wrap, t runs from -1 to 0; at t = 0 the raw +1 becomes 0, so both sides meet
    // at 0 at the jump.
    v -= t * t + t + t + 1.0f;
  }
  phase += dt;
  if (phase >= 1.0f) phase -= 1.0f;
  return v;
}

std::vector<int8_t> to_pcm8(const Wave& w, float peak) {
  const float p = peak_of(w);
  // A silent wave gets gain 0 and gives all-zero bytes.
  const float g = p > 0 ? peak / p : 0;
  std::vector<int8_t> out(w.size());
  for (size_t i = 0; i < w.size(); ++i)
    out[i] = static_cast<int8_t>(std::clamp(std::lround(w[i] * g), -128L, 127L));
  return out;
}

}  // namespace music
