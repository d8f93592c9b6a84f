// The game's sound effects: samples of the music module that the game plays
// on its effect voices at fixed rates. Each is synthesised at the middle of
// the rates the game plays it at, so that it sounds as meant there.
#pragma once

#include <array>

#include "it/it_writer.h"

namespace music {

struct EffectSpec {
  int sample;        // module sample number
  const char* name;  // sample name in the module
  int rate_min;      // the game plays it at rate_min .. rate_max Hz
  int rate_max;
  bool long_sound;   // a cry or scream, allowed to last longer
};

inline constexpr std::array<EffectSpec, 11> kEffects = {{
    {1, "bite", 41000, 43047, false},
    {2, "bite 2", 41000, 43047, false},
    {3, "bite crunch", 22100, 24147, false},
    {4, "axe chop", 44100, 44100, false},
    {5, "axe swish", 24050, 26097, false},
    {6, "footstep", 44100, 44100, false},
    {11, "squelch", 29000, 32999, false},
    {12, "battle cry", 44100, 44100, true},
    {13, "dying gurgle", 44100, 44100, false},
    {18, "death scream", 18100, 20147, true},
    {24, "death scream 2", 18100, 20147, true},
}};

// The sample for effect `spec` (its data made at the middle rate; c5speed is
// that rate, so C-5 in a pattern plays it as the game does).
it::Sample make_effect(const EffectSpec& spec);

}  // namespace music
