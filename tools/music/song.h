// The music: a dark, driving piece in D minor at 140 BPM, composed by code
// into the module's patterns and order list.
#pragma once

#include "it/it_writer.h"

namespace music {

inline constexpr int kSongTracks = 15;

// Fills m.patterns, m.orders and the song header's playing fields (speed,
// tempo, channel pans). The instruments are those of instruments.h.
void compose(it::Module& m);

}  // namespace music
