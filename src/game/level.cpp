#include "game/level.h"

#include <cstdio>

#include "game/blood.h"
#include "game/horde.h"
#include "game/objects.h"
#include "graphics/draw.h"
#include "graphics/font.h"
#include "graphics/graphics.h"

namespace {

void AdvanceTimer() {
  if (++timer > 63) timer = 0;
}

// The camera keeps the man's corner at screen (160, 100) away from the
// world's borders.
void PlaceCamera() {
  rx = static_cast<int>(player.x - 160);
  ry = static_cast<int>(player.y - 100);
  rx = rx < 0 ? 0 : (rx > 320 ? 320 : rx);
  ry = ry < 0 ? 0 : (ry > 200 ? 200 : ry);
}

// Health (rows 190..192) and stamina (rows 194..196), one column per point.
void DrawStatusBars() {
  for (int i = 0; i < 100; ++i) {
    const uint8_t health = i < player.health ? 64 : 65;
    const uint8_t stamina = i < player.stamina ? 68 : 67;
    for (int row = 190; row <= 192; ++row) Virtual[row * 320 + 10 + i] = health;
    for (int row = 194; row <= 196; ++row) Virtual[row * 320 + 10 + i] = stamina;
  }
}

void DrawKillCounter() {
  char text[16];
  std::snprintf(text, sizeof text, "%04i", KillCounterValue());
  forcetext(text, 2, 1);
}

}  // namespace

int KillCounterValue() { return morvek_total == -1 ? morvek_kuolo : morvek_total - morvek_kuolo; }

void LevelFrame() {
  for (int i = 0; i < 128; ++i) ProcessAction(i);
  AdvanceTimer();
  PlaceCamera();
  BackgroundWindow(static_cast<int>(player.x), static_cast<int>(player.y));
  do_blood();
  for (int i = 0; i < 128; ++i) BlitObject(i);
  AdvanceTimer();
  DrawStatusBars();
  DrawKillCounter();
}
