// Key choices for scripted levels. A level's keys are one table of held keys
// per frame; from one frame to the next at most one key changes, so that a
// headless script can deliver each change as a single keyboard byte within
// one retrace.
#pragma once

#include <array>
#include <cmath>
#include <cstdlib>

#include "game/world.h"

using KeyState = std::array<bool, 128>;

// The keys a level script may hold, in the order changes are made.
constexpr int kScriptKeys[] = {KEY_LEFT, KEY_RIGHT, KEY_ENTER, KEY_UP, KEY_CTRL, KEY_DOWN};

// Moves `held` one key change toward `want`.
inline void ChangeOneKey(KeyState& held, const KeyState& want) {
  for (const int key : kScriptKeys)
    if (held[key] != want[key]) {
      held[key] = want[key];
      return;
    }
}

// The hunter: turn toward the nearest morvek that is not dying, walk (or run,
// when far) up to it, swing when it is in reach.
inline KeyState Hunter() {
  KeyState want{};
  int best = -1;
  double best_d = 1e9;
  for (int i = 1; i < kObjects; ++i) {
    const MorvekRecord& m = morvek[i];
    if (m.kind == 0 || m.action >= 100) continue;
    const double d = std::hypot(m.x - player.x, m.y - player.y);
    if (d < best_d) {
      best_d = d;
      best = i;
    }
  }
  if (best < 0) return want;
  const MorvekRecord& m = morvek[best];
  const double theta = std::atan2(m.y - player.y, m.x - player.x) * 180 / M_PI;
  int aim = static_cast<int>(std::lround((theta / 11.25 - 8) * 2)) % 64;
  if (aim < 0) aim += 64;
  int turn = aim - player.dir;
  if (turn > 32) turn -= 64;
  if (turn < -32) turn += 64;
  want[KEY_LEFT] = turn < -1;
  want[KEY_RIGHT] = turn > 1;
  if (player.state >= 10) return want;
  if (best_d < 34 && std::abs(turn) <= 6) {
    want[KEY_ENTER] = player.stamina > 20 || best_d < 24;
  } else if (best_d >= 26 && std::abs(turn) <= 4) {
    want[KEY_UP] = true;
    want[KEY_CTRL] = best_d > 120 && player.stamina > 60;
  }
  return want;
}

// The stand-and-fight plan of frame f: a walk, a turn, a run while the field
// is still clean, then swings in place with a slow turn, rests in between.
inline KeyState Brawler(int f) {
  KeyState want{};
  if (f < 40) {
    want[KEY_UP] = true;
  } else if (f < 70) {
    want[KEY_UP] = true;
    want[KEY_LEFT] = true;
  } else if (f < 130) {
    want[KEY_UP] = true;
    want[KEY_CTRL] = true;
  } else if (f < 160) {
    want[KEY_DOWN] = true;
  } else {
    const int cycle = (f - 160) % 60;
    want[KEY_ENTER] = cycle < 38;
    want[KEY_RIGHT] = cycle >= 40 && cycle < 48;
  }
  return want;
}
