// The fuzz targets: each takes one input of any bytes and any length and runs
// it through one of the game's file readers the way the game uses it. Built
// into a libFuzzer program each (fuzz/CMakeLists.txt, fuzz/run) and into the
// test suite, which replays the inputs kept in fuzz/regressions/<target>/.
#pragma once

#include <cstddef>
#include <cstdint>

namespace fuzz {

// A picture read into buffers of every size and palette span the game uses.
int pcx(const uint8_t* data, size_t size);
// A frame file appended to the frame store until the store refuses it.
int frames(const uint8_t* data, size_t size);
// A font file read and its glyphs drawn.
int font(const uint8_t* data, size_t size);
// A music module loaded and played from its first order for a few seconds of
// machine time, through the Sound Blaster (the mixer) and then through the
// UltraSound (card memory, its voices and timer), each on a fresh machine.
int module(const uint8_t* data, size_t size);
// A high score file read, and the table stored again when it was valid.
int hiscore(const uint8_t* data, size_t size);

}  // namespace fuzz
