// What the module player leaves out of the module loaded now: effects,
// volume-column commands, instrument and sample settings and song flags the
// player does not play, each with the number of places that use it, so that
// a tool can warn a musician what will sound different.
//
//   for (const it::Unplayed& u : it::unplayed_features()) ... u.what, u.count
//
// Read from the loader's tables after Load_IT (music/loader.h); patterns are
// read as unpacked, so a zero parameter counts as the one it repeats. Channel
// settings count only for channels that play a note.
#pragma once

#include <string>
#include <vector>

namespace it {

struct Unplayed {
  std::string what;  // e.g. "pattern loop (SBx)"
  int count;         // cells, instruments, samples or channels that use it (0: not counted)
  std::string unit;  // what `count` counts: "cells", "instruments", ...
};

std::vector<Unplayed> unplayed_features();

}  // namespace it
