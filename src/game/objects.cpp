#include "game/objects.h"

#include "game/blood.h"
#include "game/blows.h"
#include "game/sfx.h"
#include "game/world.h"
#include "graphics/draw.h"
#include "graphics/graphics.h"

namespace {

// Frame-store slots, in the order the title screen loads the frame files.
enum : int {
  kMan = 0,      // "man0.frm"
  kAxe0 = 1,     // swing, first phase
  kAxe1 = 2,     // swing, second phase
  kAxe2 = 3,     // swing, third phase
  kMDeath = 4,   // morvek deaths, three sequences
  kWalk0 = 5,    // morvek walk poses
  kWalk1 = 6,
  kWalk2 = 7,
  kDeath = 8,    // the man's death
  kChunks = 9,   // chunks; frame 0 also for the man's last moment
};

void Draw(const uint8_t* picture, float x, float y) {
  Blit(picture, static_cast<int>(x - rx), static_cast<int>(y - ry));
}

// Walk-cycle offset of the man's picture: -1, 0, +1, 0 over the cycle.
int Stride(int frame) {
  if (frame < 8) return -1;
  if (frame < 16) return 0;
  if (frame < 24) return 1;
  return 0;
}

void BlitMan() {
  PlayerRecord& p = player;
  if (p.state >= 1000) {  // dying
    Draw(Frame(kDeath, 31 - (p.state - 1000) / 4), p.x, p.y);
    ++p.state;
    if (Gore_Flag == 0)
      Spray(static_cast<int>(p.x) + 20, static_cast<int>(p.y) + 20, random_below(360), 5);
    if (p.state > 1120) p.health = 200;  // the frame loop reads this as defeat
    return;
  }
  if (p.health < 1) {  // death wins over a swing in progress
    p.state = 1000;
    Draw(Frame(kChunks, 0), p.x, p.y);
    return;
  }

  const int h = p.dir / 2;
  int picture = h + Stride(p.frame);
  int slot = kMan;
  const int s = p.state;
  if (s >= 10 && s < 80) {
    if (s < 30)
      slot = kAxe0;
    else if (s < 50)
      slot = kAxe1;
    else
      slot = kAxe2;
    // The second half of each phase shows the picture turned two steps.
    if ((s >= 20 && s < 30) || (s >= 40 && s < 50) || (s >= 60 && s < 70)) picture -= 2;
    if (s == 50) {  // the blow
      Hit(static_cast<int>(p.x), static_cast<int>(p.y), h);
      if (p.stamina > 0) p.stamina -= 2;
    }
    p.state += 4;
  } else if (s >= 80) {
    p.state = 0;  // the swing is over; the plain man is shown
  }
  if (picture < 0) picture += 32;
  if (picture > 31) picture -= 32;
  Draw(Frame(slot, picture), p.x, p.y);
}

// The end of a dying sequence: the slot is freed, the corpse painted into
// the ground and the kill counted.
void Bury(MorvekRecord& m, const uint8_t* corpse) {
  if (random_below(100) < 15) StartFX(13, 255, 44100, 128);
  m.kind = 0;
  m.action = 0;
  BlitBG(corpse, static_cast<int>(m.x), static_cast<int>(m.y));
  ++morvek_kuolo;
}

void BlitMorvek(int i) {
  MorvekRecord& m = morvek[i];
  if (m.action >= 100) {  // dying: eight pictures, three frames each
    const int base = m.action >= 300 ? 300 : (m.action >= 200 ? 200 : 100);
    const int top = base == 300 ? 15 : (base == 200 ? 23 : 31);
    const uint8_t* picture = Frame(kMDeath, top - (m.action - base) / 3);
    if (++m.action > base + 23) Bury(m, picture);
    Draw(picture, m.x, m.y);
    return;
  }
  if (m.kind == 0) return;
  m.phase += m.speed;
  if (m.phase > 255) m.phase = 0;
  int slot = kWalk1;
  if (m.phase < 64)
    slot = kWalk0;
  else if (m.phase >= 128 && m.phase < 192)
    slot = kWalk2;
  Draw(Frame(slot, static_cast<int>(m.heading)), m.x, m.y);
}

}  // namespace

const uint8_t* Frame(int s, int f) {
  // Indices are kept inside the store whatever a damaged record holds.
  if (f < 0) f = 0;
  if (f > 31) f = 31;
  return Sprites + s * 51200 + f * 1600;
}

void BlitObject(int slot) {
  if (slot == 0)
    BlitMan();
  else
    BlitMorvek(slot);
}
