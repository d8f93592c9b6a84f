#include "game/level.h"

#include <cstdio>

#include "game/blood.h"
#include "game/horde.h"
#include "game/man.h"
#include "game/objects.h"
#include "game/world.h"
#include "graphics/draw.h"
#include "graphics/font.h"
#include "graphics/graphics.h"
#include "graphics/picture.h"

namespace {

void set_entry(int index, uint8_t r, uint8_t g, uint8_t b) {
  global_palette[index * 3 + 0] = r;
  global_palette[index * 3 + 1] = g;
  global_palette[index * 3 + 2] = b;
}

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

int LoadBG(const char* name) {
  // The palette files are decoded like pictures; the ground buffer serves as
  // scratch for their pixels until the world picture overwrites it.
  LoadPCX("morvek.pal", Background, 32, 64, 64000);
  LoadPCX("hero.pal", Background, 0, 32, 64000);
  set_entry(0, 0, 0, 0);
  // The status bars: health filled / empty, stamina empty / filled.
  set_entry(64, 0, 63, 32);
  set_entry(65, 63, 0, 0);
  set_entry(67, 63, 0, 0);
  set_entry(68, 12, 16, 38);
  // Blood drops and their stains.
  if (Gore_Flag)
    set_entry(66, 23, 32, 20);
  else
    set_entry(66, 44, 5, 5);
  LoadPCX("blood.pcx", Blood, 176, 192, 256000);
  return LoadPCX(name, Background, 192, 256, 256000);
}

void ProcessAction(int i) {
  if (i == 0)
    ProcessMan();
  else
    ProcessMorvek(i);
}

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
