// A stand-in main program that shows the whole stack at work: the graphics
// mode, a test picture drawn into the off-screen frame, a fade-in, the key
// table, and Esc to leave.
#include "game/main.h"

#include <cstdio>

#include "graphics/graphics.h"
#include "input/keyb.h"
#include "input/pacing.h"

namespace {

void make_palette() {
  // 0..63 grey, 64..127 red, 128..191 green, 192..255 blue ramps.
  for (int i = 0; i < 256; ++i) {
    uint8_t v = static_cast<uint8_t>(i & 63);
    int ramp = i >> 6;
    global_palette[i * 3 + 0] = (ramp == 0 || ramp == 1) ? v : 0;
    global_palette[i * 3 + 1] = (ramp == 0 || ramp == 2) ? v : 0;
    global_palette[i * 3 + 2] = (ramp == 0 || ramp == 3) ? v : 0;
  }
}

void draw_test_picture() {
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 320; ++x) {
      int band = y / 50;
      uint8_t c = static_cast<uint8_t>(band * 64 + x * 64 / 320);
      // A white frame and a diagonal to check aspect and orientation.
      if (x == 0 || y == 0 || x == 319 || y == 199 || x == y * 8 / 5) c = 63;
      Virtual[y * 320 + x] = c;
    }
  }
}

// A square of 40x40 pixels moves with the arrow keys.
void draw_square(int x, int y) {
  for (int j = 0; j < 40; ++j) {
    for (int i = 0; i < 40; ++i) Virtual[(y + j) * 320 + x + i] = 255;
  }
}

}  // namespace

int game_main(int, char**) {
  std::printf("morvek: test picture; arrows move the square, Esc leaves\n");
  if (!InitVGA()) return 1;
  InitTimerHandler();
  make_palette();
  draw_test_picture();
  Update();
  fadein();
  installlowisr();
  int x = 140, y = 80;
  while (!kbdtable[1]) {
    x += kbdtable[77] - kbdtable[75];
    y += kbdtable[80] - kbdtable[72];
    x = x < 0 ? 0 : x > 280 ? 280 : x;
    y = y < 0 ? 0 : y > 160 ? 160 : y;
    draw_test_picture();
    draw_square(x, y);
    VTWait();
    Update();
  }
  setbiosisr();
  fadeout();
  DeinitVGA();
  DoneTimerHandler();
  std::printf("morvek: bye\n");
  return 0;
}
