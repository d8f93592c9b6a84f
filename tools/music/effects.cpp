// Sound effects made from noise, filters, resonators and envelopes.
#include "music/effects.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>

#include "music/synth.h"

namespace music {

namespace {

float decay(float t, float tau) { return t < 0 ? 0.0f : std::exp(-t / tau); }

// A short burst of band-passed noise starting at `at` seconds: a click, a
// crack, a grain of grit.
void add_grain(Wave& w, float rate, Rng& rng, float at, float hz, float q, float tau, float amp) {
  Biquad bp = Biquad::bandpass(hz, q, rate);
  const int start = samples_for(at, rate);
  const int len = samples_for(tau * 6, rate);
  for (int i = 0; i < len && start + i < static_cast<int>(w.size()); ++i)
    w[start + i] += amp * bp.run(rng.white() * decay(i / rate, tau));
}

// A bubble: a decaying sine whose pitch rises as it collapses.
void add_bubble(Wave& w, float rate, float at, float hz, float tau, float amp) {
  const int start = samples_for(at, rate);
  const int len = samples_for(tau * 6, rate);
  float phase = 0;
  for (int i = 0; i < len && start + i < static_cast<int>(w.size()); ++i) {
    const float t = i / rate;
    phase += 2 * kPi * hz * (1.0f + 0.5f * t / (tau * 6)) / rate;
    w[start + i] += amp * std::sin(phase) * decay(t, tau) * std::min(1.0f, t * 2000.0f);
  }
}

// A falling sine thump, the body of a blow or a step.
void add_thump(Wave& w, float rate, float at, float hz_from, float hz_to, float tau, float amp) {
  const int start = samples_for(at, rate);
  float phase = 0;
  for (int i = 0; start + i < static_cast<int>(w.size()); ++i) {
    const float t = i / rate;
    const float hz = hz_to + (hz_from - hz_to) * std::exp(-t / (tau * 0.7f));
    phase += 2 * kPi * hz / rate;
    w[start + i] += amp * std::sin(phase) * decay(t, tau) * std::min(1.0f, t * 1500.0f);
  }
}

// Slowly wandering noise in -1..1, for jitter, wobble and bubbling.
struct Wander {
  Rng rng;
  OnePole a, b;
  Wander(uint32_t seed, float hz, float rate) : rng(seed), a(hz, rate), b(hz, rate) {}
  float next() { return std::clamp(b.run(a.run(rng.white())) * 6.0f, -1.0f, 1.0f); }
};

Wave swish(float rate) {
  // A blade through the air: noise in a band that sweeps up as the axe
  // speeds through the swing and falls as it passes; a faint whistle on top.
  Rng rng(5);
  const int n = samples_for(0.40f, rate);
  Wave w(static_cast<size_t>(n));
  const Curve centre{{{0.0f, 350}, {0.12f, 1500}, {0.2f, 2600}, {0.27f, 1800}, {0.4f, 500}}};
  const Curve level{{{0.0f, 0}, {0.1f, 0.35f}, {0.19f, 1.0f}, {0.25f, 0.55f}, {0.4f, 0}}};
  Biquad band, whistle, body = Biquad::lowpass(600, 0.7f, rate);
  for (int i = 0; i < n; ++i) {
    const float t = i / rate;
    const float c = centre.at(t);
    band.retune_bandpass(c, 1.4f, rate);
    whistle.retune_bandpass(c * 1.25f, 9.0f, rate);
    const float x = rng.white();
    w[i] = level.at(t) * (band.run(x) + 0.9f * whistle.run(x) + 0.5f * body.run(x) * level.at(t));
  }
  return w;
}

Wave chop(float rate) {
  // The axe biting into flesh: a crack of the edge, a deep thump, and a wet
  // tearing splat with a gurgling resonance that sinks.
  Rng rng(4);
  const int n = samples_for(0.34f, rate);
  Wave w(static_cast<size_t>(n));
  add_thump(w, rate, 0.0f, 150, 48, 0.06f, 0.7f);
  add_grain(w, rate, rng, 0.0f, 3500, 1.2f, 0.004f, 2.4f);
  add_grain(w, rate, rng, 0.004f, 1800, 2.0f, 0.005f, 1.8f);
  Biquad splat, wet;
  Wander grit(41, 90, rate);
  for (int i = 0; i < n; ++i) {
    const float t = i / rate;
    splat.retune_bandpass(1200 - 600 * std::min(1.0f, t / 0.15f), 0.9f, rate);
    wet.retune_bandpass(1300 * std::exp(-t / 0.12f) + 350, 5.0f, rate);
    const float x = rng.white() * (0.55f + 0.45f * std::fabs(grit.next()));
    const float env = std::min(1.0f, t / 0.004f) * decay(t - 0.004f, 0.07f);
    w[i] += env * (2.2f * splat.run(x) + 1.6f * wet.run(x));
  }
  w = tanh_drive(w, 1.8f);
  fade_out_tail(w, samples_for(0.05f, rate));
  return w;
}

Wave bite(float rate, int variant) {
  // Jaws snapping shut: the clack of teeth (two clicks close together), the
  // chomp of the mouth, and for the second bite a short tearing rip.
  Rng rng(10 + variant);
  const int n = samples_for(variant ? 0.24f : 0.19f, rate);
  Wave w(static_cast<size_t>(n));
  const float clack = variant ? 2300.0f : 3300.0f;
  add_grain(w, rate, rng, 0.0f, clack, 4.0f, 0.006f, 1.6f);
  add_grain(w, rate, rng, variant ? 0.018f : 0.03f, clack * 1.15f, 4.0f, 0.005f, 1.3f);
  Biquad chomp = Biquad::lowpass(variant ? 500.0f : 700.0f, 1.5f, rate);
  Biquad rip;
  Wander snarl(70 + variant, 60, rate);
  float phase = 0;
  for (int i = 0; i < n; ++i) {
    const float t = i / rate;
    const float env = std::min(1.0f, t / 0.01f) * decay(t - 0.01f, 0.04f);
    phase += 2 * kPi * (variant ? 95.0f : 130.0f) / rate;
    w[i] += env * (1.4f * chomp.run(rng.white()) + 0.35f * std::sin(phase) * (0.6f + 0.4f * snarl.next()));
    if (variant) {
      rip.retune_bandpass(1700 + 600 * snarl.next(), 2.0f, rate);
      const float renv = t < 0.06f ? 0.0f : std::min(1.0f, (t - 0.06f) / 0.02f) * decay(t - 0.08f, 0.04f);
      w[i] += renv * 0.9f * rip.run(rng.white() * std::fabs(snarl.next()) * 2.0f);
    }
  }
  fade_out_tail(w, samples_for(0.03f, rate));
  return w;
}

Wave crunch(float rate) {
  // Bones giving way: a thud and a rattle of short cracks that thin out.
  Rng rng(3);
  const int n = samples_for(0.32f, rate);
  Wave w(static_cast<size_t>(n));
  add_thump(w, rate, 0.0f, 120, 60, 0.04f, 0.7f);
  float t = 0.0f;
  while (t < 0.26f) {
    const float amp = 1.4f * decay(t, 0.09f) * rng.range(0.4f, 1.0f);
    add_grain(w, rate, rng, t, rng.range(700, 3800), rng.range(1.5f, 4.0f), rng.range(0.001f, 0.004f), amp);
    t += rng.range(0.004f, 0.012f) + t * 0.08f;
  }
  w = tanh_drive(w, 1.5f);
  fade_out_tail(w, samples_for(0.04f, rate));
  return w;
}

Wave footstep(float rate) {
  // A heavy boot on earth: a soft low thud and a little crunch of grit.
  Rng rng(6);
  const int n = samples_for(0.17f, rate);
  Wave w(static_cast<size_t>(n));
  Biquad lp1 = Biquad::lowpass(320, 0.8f, rate), lp2 = Biquad::lowpass(320, 0.8f, rate);
  for (int i = 0; i < n; ++i) {
    const float t = i / rate;
    const float env = std::min(1.0f, t / 0.004f) * decay(t - 0.004f, 0.028f);
    w[i] = 5.0f * env * lp2.run(lp1.run(rng.white()));
  }
  add_thump(w, rate, 0.0f, 110, 65, 0.025f, 0.6f);
  for (int g = 0; g < 9; ++g) {
    const float at = rng.range(0.0f, 0.07f);
    add_grain(w, rate, rng, at, rng.range(1500, 4000), 2.5f, 0.0015f, 0.18f * decay(at, 0.04f));
  }
  fade_out_tail(w, samples_for(0.03f, rate));
  return w;
}

Wave squelch(float rate) {
  // Stepping into gore: a wet resonant slurp that rises and sinks, with
  // bubbles popping in it.
  Rng rng(11);
  const int n = samples_for(0.32f, rate);
  Wave w(static_cast<size_t>(n));
  const Curve centre{{{0.0f, 300}, {0.06f, 1100}, {0.15f, 650}, {0.32f, 380}}};
  const Curve level{{{0.0f, 0}, {0.012f, 1.0f}, {0.1f, 0.8f}, {0.32f, 0}}};
  Biquad slurp, low = Biquad::lowpass(500, 1.0f, rate);
  Wander wobble(111, 25, rate);
  for (int i = 0; i < n; ++i) {
    const float t = i / rate;
    slurp.retune_bandpass(centre.at(t) * (1.0f + 0.25f * wobble.next()), 7.0f, rate);
    const float x = rng.white();
    w[i] = level.at(t) * (1.8f * slurp.run(x) + 0.8f * low.run(x) * (0.5f + 0.5f * wobble.next()));
  }
  for (int b = 0; b < 7; ++b)
    add_bubble(w, rate, rng.range(0.02f, 0.24f), rng.range(280, 800), rng.range(0.006f, 0.014f), rng.range(0.3f, 0.6f));
  fade_out_tail(w, samples_for(0.05f, rate));
  return w;
}

// A voice: a band-limited sawtooth glottal source at a moving pitch with
// jitter, a growl one octave down, breath noise, shaped by five formant
// resonators in cascade.
struct VoiceShape {
  Curve pitch;                            // Hz over time
  Curve level;                            // 0..1 over time
  Curve growl;                            // 0..1 amount of the subharmonic roughness
  Curve breath;                           // 0..1 amount of noise
  std::array<Curve, 3> formant;           // F1..F3 in Hz over time
  float f4 = 3400, f5 = 4300;
  float jitter = 0.02f;                   // relative pitch wander
  float vibrato_hz = 5.5f, vibrato = 0.012f;
  float seconds = 1.0f;
  float brightness = 4500;                // corner of the source's roll-off, Hz
  float presence = 0.0f;                  // raw source above 2 kHz added past the tract: rasp
  uint32_t seed = 1;
};

Wave voice(const VoiceShape& v, float rate) {
  Rng rng(v.seed);
  const int n = samples_for(v.seconds, rate);
  Wave w(static_cast<size_t>(n));
  SawOsc glottis, sub;
  Wander jitter(v.seed * 7 + 1, 30, rate), shimmer(v.seed * 7 + 2, 60, rate);
  std::array<Resonator, 5> tract;
  Biquad tilt = Biquad::lowpass(v.brightness, 0.6f, rate);
  Biquad breath_band = Biquad::bandpass(2000, 0.7f, rate);
  Biquad rasp1 = Biquad::highpass(2000, 0.7f, rate), rasp2 = Biquad::highpass(2000, 0.7f, rate);
  for (int i = 0; i < n; ++i) {
    const float t = i / rate;
    const float f0 = v.pitch.at(t) * (1.0f + v.jitter * jitter.next()) *
                     (1.0f + v.vibrato * std::sin(2 * kPi * v.vibrato_hz * t));
    const float g = glottis.run(f0, rate);
    // The growl: a half-rate source that beats against the main one.
    const float s = sub.run(f0 * 0.5f, rate) * (0.5f + 0.5f * shimmer.next());
    const float noise = breath_band.run(rng.white()) * (0.6f + 0.4f * std::fabs(g));
    float x = tilt.run(g + v.growl.at(t) * 0.9f * s) * (1.0f + 0.15f * shimmer.next()) + v.breath.at(t) * 1.5f * noise;
    const float fr[5] = {v.formant[0].at(t), v.formant[1].at(t), v.formant[2].at(t), v.f4, v.f5};
    const float bw[5] = {90, 110, 160, 220, 300};
    const float raw = x;
    for (int k = 0; k < 5; ++k) x = tract[k].run(x, fr[k], bw[k], rate);
    w[i] = v.level.at(t) * (x + v.presence * rasp2.run(rasp1.run(raw)));
  }
  // Speech is brighter than the cascade's all-pole roll-off: lift the top.
  Biquad hp = Biquad::highpass(120, 0.7f, rate);
  Wave out(w.size());
  float prev = 0;
  for (size_t i = 0; i < w.size(); ++i) {
    const float pre = w[i] - 0.85f * prev;  // pre-emphasis
    prev = w[i];
    out[i] = hp.run(pre);
  }
  return out;
}

// A strained voice saturates: normalise, then drive into a soft clip.
Wave shout(Wave w, float drive) {
  scale_to_peak(w, 1.0f);
  return tanh_drive(w, drive);
}

Wave battle_cry(float rate) {
  // A man's shout, "aaaargh": open vowel at a strained high pitch that rises,
  // holds and breaks into a growl as it closes.
  VoiceShape v;
  v.seconds = 1.15f;
  v.seed = 12;
  v.pitch = {{{0.0f, 160}, {0.07f, 215}, {0.3f, 245}, {0.75f, 232}, {0.95f, 180}, {1.15f, 130}}};
  v.level = {{{0.0f, 0}, {0.06f, 1.0f}, {0.85f, 0.95f}, {1.15f, 0}}};
  v.growl = {{{0.0f, 0.25f}, {0.6f, 0.3f}, {0.85f, 0.8f}, {1.15f, 1.0f}}};
  v.breath = {{{0.0f, 0.5f}, {0.2f, 0.15f}, {0.8f, 0.2f}, {1.15f, 0.6f}}};
  v.formant = {Curve{{{0.0f, 650}, {0.12f, 860}, {0.8f, 820}, {1.15f, 540}}},
               Curve{{{0.0f, 1100}, {0.15f, 1250}, {0.8f, 1200}, {1.15f, 1050}}},
               Curve{{{0.0f, 2500}, {1.15f, 2400}}}};
  v.jitter = 0.025f;
  v.presence = 0.12f;
  return shout(voice(v, rate), 2.0f);
}

Wave gurgle(float rate) {
  // A dying man choking on blood: a low sinking moan broken up by a liquid
  // flutter, its vowel wavering, with breath and bursting bubbles.
  Rng rng(13);
  VoiceShape v;
  v.seconds = 1.05f;
  v.seed = 13;
  v.pitch = {{{0.0f, 125}, {0.3f, 110}, {0.8f, 80}, {1.05f, 60}}};
  v.level = {{{0.0f, 0}, {0.04f, 1.0f}, {0.6f, 0.85f}, {1.05f, 0}}};
  v.growl = {{{0.0f, 0.7f}, {1.05f, 1.0f}}};
  v.breath = {{{0.0f, 0.5f}, {1.05f, 0.9f}}};
  v.formant = {Curve{{{0.0f, 520}, {0.25f, 430}, {0.5f, 560}, {0.75f, 400}, {1.05f, 350}}},
               Curve{{{0.0f, 950}, {0.3f, 820}, {0.6f, 1000}, {1.05f, 750}}},
               Curve{{{0.0f, 2400}, {1.05f, 2200}}}};
  v.jitter = 0.06f;
  v.vibrato = 0.0f;
  v.brightness = 3500;
  Wave w = voice(v, rate);
  scale_to_peak(w, 1.0f);
  // The flutter: the sound gated open and shut at an irregular 15..30 Hz,
  // the rattle of liquid in the throat.
  OnePole smooth(120, rate);
  float gate = 1;
  int next_flip = 0;
  for (size_t i = 0; i < w.size(); ++i) {
    if (static_cast<int>(i) >= next_flip) {
      gate = gate > 0.5f ? rng.range(0.05f, 0.3f) : 1.0f;
      next_flip = static_cast<int>(i) + samples_for(rng.range(0.015f, 0.035f), rate);
    }
    w[i] *= smooth.run(gate);
  }
  for (int b = 0; b < 22; ++b)
    add_bubble(w, rate, rng.range(0.03f, 0.95f), rng.range(350, 1400), rng.range(0.005f, 0.015f), rng.range(0.25f, 0.6f));
  fade_out_tail(w, samples_for(0.08f, rate));
  return w;
}

Wave scream(float rate, int variant) {
  // A creature's death scream: a shrill, rough cry; the first shrieks and
  // falls away, the second howls up and collapses into a growl.
  VoiceShape v;
  v.seed = 18 + variant;
  v.vibrato_hz = 7.0f;
  if (!variant) {
    v.seconds = 0.95f;
    v.pitch = {{{0.0f, 480}, {0.1f, 720}, {0.5f, 640}, {0.95f, 330}}};
    v.level = {{{0.0f, 0}, {0.03f, 1.0f}, {0.7f, 0.8f}, {0.95f, 0}}};
    v.growl = {{{0.0f, 0.5f}, {0.95f, 0.9f}}};
    v.breath = {{{0.0f, 0.4f}, {0.95f, 0.5f}}};
    v.formant = {Curve{{{0.0f, 900}, {0.95f, 700}}}, Curve{{{0.0f, 2000}, {0.5f, 1800}, {0.95f, 1400}}},
                 Curve{{{0.0f, 2900}, {0.95f, 2600}}}};
    v.jitter = 0.06f;
    v.vibrato = 0.03f;
  } else {
    v.seconds = 1.1f;
    v.pitch = {{{0.0f, 260}, {0.25f, 620}, {0.6f, 520}, {0.9f, 260}, {1.1f, 150}}};
    v.level = {{{0.0f, 0}, {0.08f, 0.9f}, {0.3f, 1.0f}, {0.85f, 0.8f}, {1.1f, 0}}};
    v.growl = {{{0.0f, 0.3f}, {0.5f, 0.4f}, {1.1f, 1.0f}}};
    v.breath = {{{0.0f, 0.3f}, {1.1f, 0.6f}}};
    v.formant = {Curve{{{0.0f, 450}, {0.3f, 950}, {0.8f, 850}, {1.1f, 450}}},
                 Curve{{{0.0f, 850}, {0.3f, 1450}, {0.8f, 1300}, {1.1f, 800}}},
                 Curve{{{0.0f, 2500}, {1.1f, 2400}}}};
    v.jitter = 0.04f;
    v.vibrato = 0.02f;
  }
  v.f4 = 3600;
  v.f5 = 4500;
  return shout(voice(v, rate), 1.6f);
}

Wave synthesise(int sample, float rate) {
  switch (sample) {
    case 1: return bite(rate, 0);
    case 2: return bite(rate, 1);
    case 3: return crunch(rate);
    case 4: return chop(rate);
    case 5: return swish(rate);
    case 6: return footstep(rate);
    case 11: return squelch(rate);
    case 12: return battle_cry(rate);
    case 13: return gurgle(rate);
    case 18: return scream(rate, 0);
    case 24: return scream(rate, 1);
  }
  return Wave(64, 0.0f);
}

}  // namespace

it::Sample make_effect(const EffectSpec& spec) {
  const float rate = 0.5f * (spec.rate_min + spec.rate_max);
  it::Sample s;
  s.name = spec.name;
  s.c5speed = static_cast<uint32_t>(rate);
  s.data = to_pcm8(synthesise(spec.sample, rate), 124.0f);
  return s;
}

}  // namespace music
