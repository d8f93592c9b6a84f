// The golden replays of whole levels, shared by their test and by the tool
// that records them: scripted keys drive the frame loop's level frame over a
// world built by code, and a hash of the game's state (records, counters,
// rings, effects started, the painted ground) is taken at chosen frames.
#pragma once

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "game/level.h"
#include "game_fixture.h"

namespace replay {

struct Press {
  int from, to, key;  // key held in frames from..to-1
};

struct Replay {
  const char* name;
  int N;
  int gore_flag;
  unsigned seed;
  int frames;
  int every;  // a hash every this many frames
  std::vector<Press> script;
};

inline uint64_t Fnv(uint64_t h, const void* data, size_t size) {
  const auto* p = static_cast<const uint8_t*>(data);
  for (size_t i = 0; i < size; ++i) h = (h ^ p[i]) * 0x100000001b3ull;
  return h;
}

inline uint64_t StateHash(const std::vector<uint8_t>& ground) {
  uint64_t h = 0xcbf29ce484222325ull;
  h = Fnv(h, &player, sizeof player);
  h = Fnv(h, morvek, sizeof morvek);
  h = Fnv(h, Morvek_Type, sizeof Morvek_Type);
  const int32_t counters[] = {morvek_total, morvek_kuolo, timer, rx, ry, blood_count, chunk_count};
  h = Fnv(h, counters, sizeof counters);
  h = Fnv(h, blood_x, sizeof blood_x);
  h = Fnv(h, blood_y, sizeof blood_y);
  h = Fnv(h, blood_xs, sizeof blood_xs);
  h = Fnv(h, blood_ys, sizeof blood_ys);
  h = Fnv(h, chunk_x, sizeof chunk_x);
  h = Fnv(h, chunk_y, sizeof chunk_y);
  h = Fnv(h, chunk_xs, sizeof chunk_xs);
  h = Fnv(h, chunk_ys, sizeof chunk_ys);
  h = Fnv(h, chunk_frame, sizeof chunk_frame);
  h = Fnv(h, chunk_type, sizeof chunk_type);
  h = Fnv(h, &fx_count, sizeof fx_count);
  h = Fnv(h, fx_log, sizeof fx_log);
  return Fnv(h, ground.data(), ground.size());
}

inline std::string GoldenPath(const char* name) {
  return std::string(MORVEK_SOURCE_DIR) + "/tests/golden/game_" + name + ".txt";
}

// Walks, turns, runs and swings through a horde of 60.
inline Replay Level10() {
  return {"level10", 10, 1, 12345, 1200, 100,
          {{1, 60, KEY_UP},
           {40, 70, KEY_LEFT},
           {70, 160, KEY_UP},
           {90, 140, KEY_CTRL},
           {160, 400, KEY_ENTER},
           {200, 260, KEY_RIGHT},
           {400, 460, KEY_DOWN},
           {460, 1200, KEY_ENTER},
           {600, 640, KEY_LEFT},
           {800, 830, KEY_RIGHT}}};
}

// The endless horde in the extra-gore mode: chunks, blown-apart morveks, a
// full field, until the man falls.
inline Replay OverkillGore() {
  return {"overkill_gore", 99, 0, 777, 1500, 100,
         {{1, 1500, KEY_ENTER}, {100, 132, KEY_LEFT}, {300, 320, KEY_RIGHT}}};
}

class ReplayPlayer : public GameWorld {
 public:
  void TestBody() override {}
  // Plays the replay; returns "frame kills hash" lines.
  std::string Play(const Replay& r) {
    Gore_Flag = r.gore_flag;
    InitLevel(r.N);
    crt_srand(r.seed);
    player.dir = 0;
    std::ostringstream out;
    for (int frame = 1; frame <= r.frames; ++frame) {
      ReleaseKeys();
      for (const Press& p : r.script)
        if (frame >= p.from && frame < p.to) Hold(p.key);
      LevelFrame();
      if (frame % r.every == 0) {
        char line[96];
        std::snprintf(line, sizeof line, "%d %d %d %016llx\n", frame, morvek_kuolo, player.health,
                      static_cast<unsigned long long>(StateHash(background_)));
        out << line;
      }
      if (player.health > 100) break;  // the level is lost
    }
    return out.str();
  }
};

}  // namespace replay
