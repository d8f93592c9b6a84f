// The music's instruments: their samples synthesised from code and their
// instrument headers (keyboard, volume envelope, new-note action, fade-out).
// The samples take the module's sample numbers that the game does not play
// as effects.
#pragma once

#include <vector>

#include "it/it_writer.h"

namespace music {

// Instrument numbers used by the patterns.
enum Ins : uint8_t {
  kKick = 1,
  kSnare,
  kHat,
  kOpenHat,
  kCrash,
  kTom,
  kBass,
  kGuitar,
  kStrings,
  kChoir,
  kLead,
  kBell,
  kRiser,
  kAnvil,
  kArp,  // the bell sample, short and cutting itself off, for arpeggios
  kInstrumentCount = kArp,
};

struct MusicSample {
  int number;  // module sample number
  it::Sample sample;
};

// Every music sample with its number, and the instruments in number order.
std::vector<MusicSample> make_music_samples();
std::vector<it::Instrument> make_instruments();

}  // namespace music
