#include "game/title.h"

#include <cstdio>

#include "game/level.h"
#include "game/world.h"
#include "graphics/draw.h"
#include "graphics/font.h"
#include "graphics/graphics.h"
#include "graphics/picture.h"
#include "input/keyb.h"
#include "input/pacing.h"
#include "pc/keyboard.h"

bool raw_keyboard;
bool timer_installed;

namespace {

// The frame files in load order: their slots in the frame store follow it.
constexpr const char* kFrameFiles[] = {
    "man0.frm",    "axe0.frm",    "axe1.frm",    "axe2.frm",  "mdeath.frm",
    "morvek0.frm", "morvek1.frm", "morvek2.frm", "death.frm", "chunks.frm",
};

bool held(int scan) { return kbdtable[scan] != 0; }

void InstallKeyboard() {
  installlowisr();
  raw_keyboard = true;
}

// The first view of the world: the ground around its centre, faded in.
void ShowWorld() {
  fadeout();
  player.x = 320.0f;
  player.y = 200.0f;
  LoadBG("bgr.pcx");
  BackgroundWindow(320, 200);
  VTWait();
  Update();
  fadein();
}

}  // namespace

int SliderKeys(int N) {
  if (held(KEY_LEFT) && N > kSliderMin) --N;
  if (held(KEY_RIGHT) && N < kSliderMax) ++N;
  return N;
}

void DrawSlider(int N) {
  for (int i = 0; i < kSliderMax; ++i) {
    const int x = 30 + i;
    const uint8_t fill = i < N ? 2 : 3;
    Virtual[138 * 320 + x] = 3;
    for (int row = 139; row <= 141; ++row) Virtual[row * 320 + x] = fill;
    Virtual[142 * 320 + x] = 3;
  }
}

int RunSlider(int N) {
  while (!held(KEY_ENTER)) {
    DrawSlider(N);
    N = SliderKeys(N);
    if (N == kSliderMax) forcetext("OVERKILL MODE", 10, 23);
    VTWait();
    Update();
    if (held(KEY_ESC)) return 0;
  }
  return N;
}

int InitSystem(int N) {
  // Every loader closes its file on every path, so there are no streams
  // left to close here; pending output is flushed before the mode switch.
  std::fflush(nullptr);
  if (!InitVGA()) return 0;
  InitTimerHandler();
  timer_installed = true;
  for (const char* name : kFrameFiles) LoadFrames(name);
  cloadfont("text.frm");

  SetPal(0);
  LoadPCX("title.pcx", Virtual, 0, 256, 64000);
  Update();
  fadein();

  if (pelkopolku) {
    while (kbhit()) getch();
    getch();
    InstallKeyboard();
  } else {
    InstallKeyboard();
    N = RunSlider(N);
    if (N == 0) return 0;
  }
  ShowWorld();
  return N;
}
