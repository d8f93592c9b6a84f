#include "game/man.h"

#include "game/angles.h"
#include "game/sfx.h"
#include "game/world.h"
#include "graphics/graphics.h"
#include "input/keyb.h"

namespace {

bool held(int scan) { return kbdtable[scan] != 0; }

// Ground colour under the man's centre; the ground picture's own colours are
// 192..255, anything lower has been painted there during the level.
int GroundUnderMan() {
  if (Background == nullptr) return 255;
  int gx = static_cast<int>(player.x) + 20;
  int gy = static_cast<int>(player.y) + 20;
  if (gx < 0 || gx >= 640 || gy < 0 || gy >= 400) return 255;
  return Background[gy * 640 + gx];
}

// A footstep at walk frames 8 and 24: a plain step on clean ground, a
// squelch on what has been painted into it. `clean_above` is the lowest
// colour that still counts as clean.
void Footstep(int clean_above) {
  if (player.frame != 8 && player.frame != 24) return;
  if (GroundUnderMan() > clean_above)
    StartFX(6, 255, 44100, 128);
  else
    StartFX(11, 255, 29000 + random_below(4000), 128);
}

// The man steps along his heading, (dir / 2 + 8) x 11.25 x 6.28 / 360 radians.
angles::Direction Heading() { return angles::step(static_cast<float>(player.dir / 2)); }

void WalkForward() {
  ++player.frame;
  Footstep(191);
  if (player.frame > 32) player.frame = 0;
  const angles::Direction r = Heading();
  if (held(KEY_CTRL) && player.stamina > 0) {  // running
    player.x += 1.4 * r.c;
    player.y += 1.4 * r.s;
    if (timer % 4 == 0) --player.stamina;
  } else {
    const double v = (player.stamina + 100) / 200.0;
    player.x += v * r.c;
    player.y += v * r.s;
    if (player.stamina < 100 && timer % 32 == 0) ++player.stamina;
  }
  player.x = Limit(player.x, 20, 580);
  player.y = Limit(player.y, 20, 330);
  player.state = 0;
}

void WalkBackward() {
  ++player.frame;
  Footstep(63);  // backward only corpses and chunks squelch, not blood
  if (player.frame > 32) player.frame = 0;
  const angles::Direction r = Heading();
  const double v = (player.stamina + 100) / 400.0;
  player.x -= v * r.c;
  player.y -= v * r.s;
  if (player.stamina < 100 && timer == 0) ++player.stamina;
  player.x = Limit(player.x, 20, 580);
  player.y = Limit(player.y, 20, 340);
  player.state = 0;
}

}  // namespace

void ProcessMan() {
  if (player.state >= 1000) return;  // dying: no key has any effect

  if (player.state < 10) {
    if (held(KEY_ENTER)) {
      player.state = 10;
      StartFX(5, 255, 24050 + random_below(2048), 128);  // the swish
      if (random_below(100) < 10) StartFX(12, 255, 44100, 128);  // a cry
    } else if (held(KEY_UP)) {
      player.state = 1;
    } else if (held(KEY_DOWN)) {
      player.state = 2;
    }
  }

  // Turning works in every state, also while swinging.
  const bool left = held(KEY_LEFT), right = held(KEY_RIGHT);
  if (left && !right) player.dir = player.dir == 0 ? 63 : player.dir - 1;
  if (right && !left) player.dir = player.dir >= 63 ? 0 : player.dir + 1;

  if (player.state == 0 && player.stamina < 100 && timer % 8 == 0) ++player.stamina;

  if (player.state == 1)
    WalkForward();
  else if (player.state == 2)
    WalkBackward();
}
