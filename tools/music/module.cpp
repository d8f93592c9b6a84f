/*
 * Builds the game's module. Effect samples go in first at their fixed numbers, then music samples,
 * and the sample list grows as needed. A music sample that lands on a slot an effect already
 * filled throws. Then come the instruments and the song.
 */
#include "music/module.h"

#include <stdexcept>

#include "music/effects.h"
#include "music/instruments.h"
#include "music/song.h"

namespace music {

it::Module make_module() {
  it::Module m;
  for (const EffectSpec& e : kEffects) {
    if (m.samples.size() < static_cast<size_t>(e.sample)) m.samples.resize(static_cast<size_t>(e.sample));
    m.samples[static_cast<size_t>(e.sample - 1)] = make_effect(e);
  }
  for (MusicSample& s : make_music_samples()) {
    if (m.samples.size() < static_cast<size_t>(s.number)) m.samples.resize(static_cast<size_t>(s.number));
    if (!m.samples[static_cast<size_t>(s.number - 1)].data.empty())
      throw std::logic_error("music sample on an effect's number");
    m.samples[static_cast<size_t>(s.number - 1)] = std::move(s.sample);
  }
  m.instruments = make_instruments();
  compose(m);
  return m;
}

size_t sample_store_bytes(const it::Module& m) {
  size_t at = 0;
  for (const it::Sample& s : m.samples) {
    if (s.data.empty()) continue;
    // Rounds up to a 32-byte boundary, so 40 becomes 64; a looped sample counts only up to
    // loop_end.
    at = (at + 31) / 32 * 32;
    at += s.loop ? s.loop_end + 32 : s.data.size();
    at += 32;
  }
  return at;
}

}  // namespace music
