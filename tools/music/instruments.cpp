// Music samples: drums from noise and falling sines, tonal instruments as
// loops of whole cycles (seamless at any pitch), all at modest rates so that
// the whole module stays small and survives a card that keeps only every
// second or fourth byte.
#include "music/instruments.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "music/synth.h"

namespace music {

namespace {

constexpr float kMiddleC = 261.6256f;  // the pitch of C-5

// Sample numbers of the instruments (the effects own 1..6, 11..13, 18, 24).
constexpr int kSampleOf[kInstrumentCount + 1] = {0, 7, 8, 9, 10, 14, 15, 16, 17, 19, 20, 21, 22, 23, 25, 22};

float decay(float t, float tau) { return t < 0 ? 0.0f : std::exp(-t / tau); }

it::Sample one_shot(const char* name, Wave w, uint32_t rate, uint8_t volume = 64) {
  it::Sample s;
  s.name = name;
  s.c5speed = rate;
  s.default_volume = volume;
  fade_out_tail(w, static_cast<int>(rate / 100));
  s.data = to_pcm8(w, 122.0f);
  return s;
}

// A sample whose data after `loop_begin` repeats.
it::Sample looped(const char* name, const Wave& w, int loop_begin, uint32_t rate, bool pingpong = false) {
  it::Sample s;
  s.name = name;
  s.c5speed = rate;
  s.data = to_pcm8(w, 122.0f);
  s.loop = true;
  s.pingpong = pingpong;
  s.loop_begin = static_cast<uint32_t>(loop_begin);
  s.loop_end = static_cast<uint32_t>(w.size());
  return s;
}

// The rate at which a loop of `length` samples holding `cycles` cycles
// sounds C-5.
uint32_t c5_for(int length, int cycles) { return static_cast<uint32_t>(std::lround(kMiddleC * length / cycles)); }

// A crossfade of a longer stretch onto itself: a noise loop without a click.
Wave seamless_noise_loop(const Wave& x, int length, int fade) {
  Wave out(x.begin(), x.begin() + length);
  for (int i = 0; i < fade; ++i) {
    const float a = static_cast<float>(i) / fade;
    out[i] = x[i] * std::sqrt(a) + x[length + i] * std::sqrt(1.0f - a);
  }
  return out;
}

Wave kick(float rate) {
  Rng rng(7);
  Wave w(static_cast<size_t>(samples_for(0.34f, rate)));
  float phase = 0;
  Biquad click = Biquad::highpass(2500, 0.7f, rate);
  for (size_t i = 0; i < w.size(); ++i) {
    const float t = i / rate;
    phase += 2 * kPi * (46.0f + 150.0f * std::exp(-t / 0.028f)) / rate;
    w[i] = std::sin(phase) * decay(t, 0.13f) + 0.5f * click.run(rng.white()) * decay(t, 0.002f);
  }
  return tanh_drive(w, 2.2f);
}

Wave snare(float rate) {
  Rng rng(8);
  Wave w(static_cast<size_t>(samples_for(0.30f, rate)));
  Biquad bright = Biquad::bandpass(3000, 0.6f, rate), crack = Biquad::highpass(1200, 0.7f, rate);
  float p1 = 0, p2 = 0;
  for (size_t i = 0; i < w.size(); ++i) {
    const float t = i / rate;
    p1 += 2 * kPi * (180.0f + 60.0f * decay(t, 0.01f)) / rate;
    p2 += 2 * kPi * 330.0f / rate;
    const float body = (0.8f * std::sin(p1) + 0.4f * std::sin(p2)) * decay(t, 0.045f);
    const float x = rng.white();
    const float noise = 0.9f * bright.run(x) * decay(t, 0.09f) + 0.7f * crack.run(x) * decay(t, 0.03f);
    w[i] = body + noise;
  }
  return tanh_drive(w, 2.5f);
}

// Six detuned square waves, high-passed: the metal of hats and crash.
Wave metal(float seconds, float tau, float rate, uint32_t seed) {
  Rng rng(seed);
  const float freqs[6] = {205.3f, 304.4f, 369.6f, 522.7f, 540.0f, 800.0f};
  Wave w(static_cast<size_t>(samples_for(seconds, rate)));
  Biquad hp1 = Biquad::highpass(6000, 0.7f, rate), hp2 = Biquad::highpass(6000, 0.7f, rate);
  float ph[6] = {};
  for (size_t i = 0; i < w.size(); ++i) {
    float x = 0;
    for (int k = 0; k < 6; ++k) {
      ph[k] += freqs[k] * 2.17f / rate;
      ph[k] -= std::floor(ph[k]);
      x += ph[k] < 0.5f ? 1.0f : -1.0f;
    }
    x = x * 0.15f + 0.5f * rng.white();
    const float env = tau > 0 ? decay(i / rate, tau) : 1.0f;
    w[i] = hp2.run(hp1.run(x)) * env;
  }
  return w;
}

Wave tom(float rate) {
  Rng rng(15);
  Wave w(static_cast<size_t>(samples_for(0.5f, rate)));
  float phase = 0;
  Biquad thud = Biquad::lowpass(900, 0.7f, rate);
  for (size_t i = 0; i < w.size(); ++i) {
    const float t = i / rate;
    phase += 2 * kPi * (kMiddleC * 0.5f * (1.0f + 0.45f * decay(t, 0.05f))) / rate;
    w[i] = std::sin(phase) * decay(t, 0.16f) + 0.6f * thud.run(rng.white()) * decay(t, 0.02f);
  }
  return tanh_drive(w, 1.8f);
}

Wave anvil(float rate) {
  // A struck iron bar: inharmonic partials, the high ones dying first.
  const float ratios[6] = {1.0f, 2.32f, 4.25f, 6.63f, 9.38f, 12.1f};
  Wave w(static_cast<size_t>(samples_for(0.7f, rate)));
  Rng rng(25);
  Biquad hit = Biquad::bandpass(3000, 1.0f, rate);
  for (size_t i = 0; i < w.size(); ++i) {
    const float t = i / rate;
    float x = 0;
    for (int k = 0; k < 6; ++k)
      x += std::sin(2 * kPi * kMiddleC * ratios[k] * t) * decay(t, 0.35f / (1.0f + k * 0.8f)) / (1.0f + 0.5f * k);
    w[i] = x + 0.8f * hit.run(rng.white()) * decay(t, 0.004f);
  }
  return w;
}

float soft_lowpass(int h, float cutoff) { return 1.0f / std::sqrt(1.0f + std::pow(h / cutoff, 4.0f)); }

// Loop-based tones. Each has `length` samples and a fundamental of `cycles`
// cycles in it; the pitch is set through c5speed.

it::Sample bass() {
  // A plucked, growling bass: saw and square with a resonant peak; the first
  // cycles are brighter (the pluck) and the last eight cycles loop.
  const int period = 256, attack_cycles = 24, loop_cycles = 8;
  Wave w;
  for (int c = 0; c < attack_cycles + loop_cycles; ++c) {
    const float open = c < attack_cycles ? 1.0f + 5.0f * std::exp(-c / 6.0f) : 1.0f;
    std::vector<Partial> p;
    for (int h = 1; h <= 60; ++h) {
      const float cutoff = 7.0f * open;
      float a = (1.0f / h) * soft_lowpass(h, cutoff) * (1.0f + 1.8f * std::exp(-std::pow((h - cutoff) / 2.0f, 2.0f)));
      if (h % 2) a *= 1.6f;  // the square's odd harmonics
      p.push_back({h, a, 0.0f});
    }
    p.push_back({1, 0.6f, 0.0f});  // sub weight
    const Wave cycle = additive_loop(period, p);
    w.insert(w.end(), cycle.begin(), cycle.end());
  }
  scale_to_peak(w, 1.0f);
  w = tanh_drive(w, 1.8f);
  return looped("bass", w, attack_cycles * period, c5_for(period, 1));
}

it::Sample guitar() {
  // A distorted power chord (root, fifth, octave), double-tracked: two copies
  // a few cents apart beat slowly. Driven hard, then a speaker-like roll-off.
  const int length = 16384, root = 128;
  Rng rng(17);
  std::vector<Partial> p;
  // Fifth and octave as whole cycles of the loop: exact on the first copy,
  // within a few cents on the second.
  for (const auto& [r, fifth, octave] : {std::array<int, 3>{root, 192, 256}, std::array<int, 3>{root + 1, 193, 258}}) {
    add_saw(p, length, r, 0.8f, 30, nullptr, 0, &rng);
    add_saw(p, length, fifth, 0.6f, 20, nullptr, 0, &rng);
    add_saw(p, length, octave, 0.35f, 15, nullptr, 0, &rng);
  }
  Wave w = additive_loop(length, p);
  scale_to_peak(w, 1.0f);
  w = tanh_drive(w, 7.0f);
  const float rate = static_cast<float>(c5_for(length, root));
  // The chords are played two octaves below the sample's C-5, where these
  // corners fall near 3.5 and 4.5 kHz, a guitar speaker's roll-off.
  Biquad cab1 = Biquad::lowpass(rate * 0.36f, 1.1f, rate), cab2 = Biquad::lowpass(rate * 0.45f, 0.7f, rate);
  Biquad low = Biquad::highpass(rate * 0.004f, 0.7f, rate);
  filter_loop(w, [&](float x) { return low.run(cab2.run(cab1.run(x))); });
  return looped("power chord", w, 0, static_cast<uint32_t>(rate));
}

it::Sample strings() {
  // Three detuned sawtooths, softly filtered: a dark string pad.
  const int length = 16384, cycles = 128;
  Rng rng(19);
  std::vector<Partial> p;
  for (int k : {cycles - 1, cycles, cycles + 1})
    add_saw(p, length, k, 1.0f, 40, soft_lowpass, 9.0f, &rng);
  Wave w = additive_loop(length, p);
  return looped("strings", w, 0, c5_for(length, cycles));
}

it::Sample choir() {
  // Four voices of a pulse-like source through the formants of a dark "oh".
  const int length = 16384, cycles = 128;
  Rng rng(20);
  std::vector<Partial> p;
  for (int k : {cycles - 1, cycles, cycles + 1, cycles + 2})
    add_saw(p, length, k, 1.0f, 60, soft_lowpass, 30.0f, &rng);
  Wave w = additive_loop(length, p);
  Wave breath(static_cast<size_t>(length));
  for (float& x : breath) x = rng.white();
  for (size_t i = 0; i < w.size(); ++i) w[i] = w[i] / peak_of(w) + 0.04f * breath[i];
  const float rate = static_cast<float>(c5_for(length, cycles));
  // The choir sings between G-4 and F-5, around the sample's own C-5.
  const float f[4] = {620, 1000, 2550, 3400}, bw[4] = {80, 100, 150, 200};
  Resonator r[4];
  filter_loop(w, [&](float x) {
    for (int k = 0; k < 4; ++k) x = r[k].run(x, f[k], bw[k], rate);
    return x;
  });
  return looped("choir", w, 0, static_cast<uint32_t>(rate));
}

it::Sample lead() {
  // A bright lead: sawtooth plus an octave-up square, lightly driven.
  const int length = 2048, cycles = 32;
  std::vector<Partial> p;
  add_saw(p, length, cycles, 1.0f, 32, soft_lowpass, 10.0f, nullptr);
  for (int h = 1; h <= 15; h += 2) p.push_back({2 * cycles * h, 0.35f / h * soft_lowpass(2 * h, 10.0f), 0.0f});
  Wave w = additive_loop(length, p);
  scale_to_peak(w, 1.0f);
  w = tanh_drive(w, 2.0f);
  return looped("lead", w, 0, c5_for(length, cycles));
}

it::Sample bell() {
  // Inharmonic partials on whole cycles of the loop; the high ones sound
  // only in the strike before the loop.
  const int loop = 8192, attack = 4096, cycles = 32;
  const float ratios[6] = {1.0f, 2.0f, 2.76f, 4.07f, 5.4f, 8.93f};
  const float amps[6] = {1.0f, 0.5f, 0.6f, 0.25f, 0.3f, 0.2f};
  const float taus[6] = {1e9f, 1e9f, 1e9f, 0.5f, 0.25f, 0.12f};  // in units of the attack
  Wave w(static_cast<size_t>(attack + loop), 0.0f);
  for (int k = 0; k < 6; ++k) {
    const int c = static_cast<int>(std::lround(cycles * ratios[k]));
    for (int i = 0; i < attack + loop; ++i) {
      const float t = static_cast<float>(i) / attack;
      const float env = taus[k] > 1e8f ? 1.0f : (i < attack ? std::exp(-t / taus[k]) - std::exp(-1.0f / taus[k]) : 0.0f);
      w[i] += amps[k] * env * std::sin(2 * kPi * c * static_cast<float>(i % loop) / loop);
    }
  }
  return looped("bell", w, attack, c5_for(loop, cycles));
}

it::Sample riser() {
  // Band-passed noise on a loop; the patterns sweep its pitch up.
  const float rate = 22050;
  Rng rng(23);
  const int length = 8192, fade = 1024;
  Wave x(static_cast<size_t>(length + fade));
  Biquad bp = Biquad::bandpass(1200, 1.2f, rate), bp2 = Biquad::bandpass(2400, 4.0f, rate);
  for (float& v : x) {
    const float n = rng.white();
    v = bp.run(n) + 0.5f * bp2.run(n);
  }
  return looped("riser", seamless_noise_loop(x, length, fade), 0, static_cast<uint32_t>(rate));
}

it::Sample crash() {
  // A bright strike, then a loop of cymbal wash that the envelope lets decay.
  const float rate = 22050;
  const int strike = 2048, length = 8192, fade = 1024;
  Wave w = metal(static_cast<float>(strike + length + fade) / rate, 0, rate, 14);
  Rng rng(141);
  Biquad wash = Biquad::bandpass(5000, 0.5f, rate);
  for (size_t i = 0; i < w.size(); ++i) w[i] = 0.6f * w[i] + 0.6f * wash.run(rng.white());
  for (int i = 0; i < strike; ++i) w[i] *= 1.0f + 1.2f * std::exp(-i / 400.0f);
  Wave tail(w.begin() + strike, w.end());
  Wave loop = seamless_noise_loop(tail, length, fade);
  Wave out(w.begin(), w.begin() + strike);
  out.insert(out.end(), loop.begin(), loop.end());
  return looped("crash", out, strike, static_cast<uint32_t>(rate));
}

it::Envelope envelope(std::vector<it::EnvelopeNode> nodes, int sustain_node = -1) {
  it::Envelope e;
  e.enabled = true;
  e.nodes = std::move(nodes);
  if (sustain_node >= 0) {
    e.sustain = true;
    e.sus_begin = e.sus_end = static_cast<uint8_t>(sustain_node);
  }
  return e;
}

it::Instrument instrument(const char* name, Ins ins, it::NewNoteAction nna, uint16_t fadeout, it::Envelope env) {
  it::Instrument i;
  i.name = name;
  i.map_all(static_cast<uint8_t>(kSampleOf[ins]));
  i.nna = nna;
  i.fadeout = fadeout;
  i.volume_envelope = std::move(env);
  return i;
}

}  // namespace

std::vector<MusicSample> make_music_samples() {
  std::vector<MusicSample> out;
  // The game's mixer adds its voices without scaling them down, and an 8-bit
  // card clips what passes its range: the music keeps its level at about two
  // fifths of the samples' own, so that the effects played over it still
  // fit. `global` is each instrument's place in the mix.
  constexpr int kMusicLevel = 25;  // of 64
  auto add = [&](Ins ins, it::Sample s, uint8_t global = 64) {
    s.global_volume = static_cast<uint8_t>((global * kMusicLevel + 32) / 64);
    out.push_back({kSampleOf[ins], std::move(s)});
  };
  add(kKick, one_shot("kick", kick(22050), 22050), 54);
  add(kSnare, one_shot("snare", snare(22050), 22050), 64);
  add(kHat, one_shot("hat", metal(0.08f, 0.018f, 22050, 9), 22050), 64);
  add(kOpenHat, one_shot("open hat", metal(0.34f, 0.1f, 22050, 10), 22050), 48);
  add(kCrash, crash(), 56);
  add(kTom, one_shot("tom", tom(22050), 22050), 56);
  add(kBass, bass(), 42);
  add(kGuitar, guitar(), 60);
  add(kStrings, strings(), 38);
  add(kChoir, choir(), 44);
  add(kLead, lead(), 30);
  add(kBell, bell(), 34);
  add(kRiser, riser(), 30);
  add(kAnvil, one_shot("anvil", anvil(22050), 22050), 40);  // kArp plays the bell's sample
  return out;
}

std::vector<it::Instrument> make_instruments() {
  using enum it::NewNoteAction;
  std::vector<it::Instrument> v;
  // Drums end their envelope when their sound has ended, which frees the
  // channel for the released notes of other tracks.
  v.push_back(instrument("kick", kKick, Cut, 0, envelope({{64, 0}, {64, 14}, {0, 20}})));
  v.push_back(instrument("snare", kSnare, Cut, 0, envelope({{64, 0}, {64, 12}, {0, 18}})));
  v.push_back(instrument("hat", kHat, Cut, 0, envelope({{64, 0}, {64, 3}, {0, 6}})));
  v.back().random_volume = 20;  // a drummer's hand is never quite even
  v.push_back(instrument("open hat", kOpenHat, Cut, 0, envelope({{64, 0}, {48, 10}, {0, 20}})));
  v.push_back(instrument("crash", kCrash, Off, 0, envelope({{64, 0}, {40, 20}, {20, 60}, {8, 110}, {0, 160}})));
  v.push_back(instrument("tom", kTom, Off, 0, envelope({{64, 0}, {64, 20}, {0, 28}})));
  v.push_back(instrument("bass", kBass, Cut, 256, envelope({{64, 0}, {52, 5}, {44, 12}, {0, 20}}, 2)));
  v.push_back(instrument("guitar", kGuitar, Cut, 256, envelope({{64, 0}, {58, 4}, {50, 12}, {0, 16}}, 2)));
  v.push_back(instrument("strings", kStrings, Off, 48, envelope({{0, 0}, {64, 20}, {52, 60}, {0, 110}}, 2)));
  v.push_back(instrument("choir", kChoir, Off, 40, envelope({{0, 0}, {60, 30}, {54, 70}, {0, 140}}, 2)));
  v.push_back(instrument("lead", kLead, Off, 128, envelope({{0, 0}, {64, 2}, {56, 14}, {48, 40}, {0, 56}}, 3)));
  v.push_back(instrument("bell", kBell, Off, 0, envelope({{64, 0}, {36, 30}, {16, 90}, {0, 180}})));
  v.push_back(instrument("riser", kRiser, Cut, 64, envelope({{0, 0}, {64, 8}, {0, 24}}, 1)));
  v.push_back(instrument("anvil", kAnvil, Off, 0, envelope({{64, 0}, {64, 30}, {0, 40}})));
  v.push_back(instrument("arp", kArp, Cut, 0, envelope({{64, 0}, {44, 10}, {30, 24}, {0, 40}})));
  return v;
}

}  // namespace music
