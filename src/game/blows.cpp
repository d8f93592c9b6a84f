#include "game/blows.h"

#include <cmath>
#include <cstdlib>

#include "game/blood.h"
#include "game/sfx.h"
#include "game/world.h"

namespace {

// Sweep point within reach of slot j's corner: less than 16 pixels on both axes.
bool InReach(const MorvekRecord& m, double sx, double sy) {
  return std::abs(static_cast<int>(m.x - sx)) < 16 && std::abs(static_cast<int>(m.y - sy)) < 16;
}

// A heavy wound in the extra-gore mode throws chunks to the man's left of the
// stroke and, one time in fifteen, blows the morvek apart. Returns true when
// it was blown apart (and counted as a kill).
bool Gore(MorvekRecord& m, double stroke) {
  const int cx = static_cast<int>(m.x + 20), cy = static_cast<int>(m.y + 20);
  int chunks = random_below(4);
  bool blown = false;
  if (random_below(15) == 0) {
    m.kind = 0;
    for (int k = 0; k < 9; ++k) Spray(cx, cy, random_below(360), 80);
    chunks = 16;
    ++morvek_kuolo;
    blown = true;
  }
  double launch = stroke - 90;
  if (launch > 359) launch -= 360;
  if (launch < 0) launch += 360;
  for (int k = 0; k < chunks; ++k) LaunchChunk(m.x + 18, m.y + 18, 1 + random_below(4), launch);
  return blown;
}

void Knockback(MorvekRecord& m) {
  int dx = static_cast<int>(m.x - player.x);
  int dy = static_cast<int>(m.y - player.y);
  dx += dx < 0 ? -5 : 5;
  dy += dy < 0 ? -5 : 5;
  m.x = player.x + dx;
  m.y = player.y + dy;
}

}  // namespace

void Hit(int x0, int y0, int facing) {
  bool struck[kObjects] = {};
  double A = (facing + 8) * 11.25;
  if (A < 0) A += 360;
  bool first = true;
  int power = static_cast<int>(player.stamina / 1.6);

  static constexpr int kSweep[] = {-20, 0, 20};  // degrees either side of the facing
  for (const int o : kSweep) {
    const double stroke = A + o;
    const double s = stroke * 6.283 / 360;
    const double sx = x0 + 20 * std::cos(s);
    const double sy = y0 + 20 * std::sin(s);
    for (int j = 1; j < kObjects; ++j) {
      MorvekRecord& m = morvek[j];
      if (m.kind == 0 || m.action >= 100 || struck[j] || !InReach(m, sx, sy)) continue;
      struck[j] = true;
      if (first) {
        StartFX(4, 200, 44100, 128);  // one chop per blow
        first = false;
      }
      int w = random_below(power + 1);
      if (w < 1) w = 1;
      power /= 2;
      m.health -= w;
      const int cx = static_cast<int>(m.x + 20), cy = static_cast<int>(m.y + 20);
      Spray(cx, cy, static_cast<int>(stroke + 90), random_below(w) + w / 2);
      if (w > 16 && Gore_Flag == 0 && Gore(m, stroke)) continue;

      m.heading += power / 8;  // the blow spins the morvek
      if (m.heading > 31) m.heading -= 32;
      if (m.health < 0) {
        const int cry = random_below(2) ? 24 : 18;
        StartFX(cry, 255, 18100 + random_below(2048), 128);
        Spray(cx, cy, static_cast<int>(stroke + 50), 100);
        m.action = 100 * (1 + random_below(3));  // one of the three dying sequences
      } else {
        Knockback(m);
      }
    }
  }
}
