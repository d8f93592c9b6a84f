// The screen: the 320x200 256-colour mode, the off-screen frame and the large
// picture buffers, the palette with its fades, the wait for the vertical
// retrace and the presentation of the finished frame.
//
// All drawing goes into `Virtual`; `Update` copies it to video memory.
#pragma once

#include <cstdint>

#include "pc/pc.h"

// Picture buffers, allocated by InitVGA and released by DeinitVGA.
extern uint8_t* Virtual;     // 65536 bytes: 320x200 frame, then a hidden margin
extern uint8_t* Background;  // 256000 bytes: the 640x400 world picture
extern uint8_t* Blood;       // 256000 bytes: the 640x400 blood layer
extern uint8_t* Sprites;     // 563200 bytes: the frame store
extern int32_t SpriteStack;  // bytes of Sprites in use

// The current palette: 256 entries of red, green, blue, each 0..63.
extern uint8_t global_palette[768];
// Scratch register block of the video BIOS call.
extern REGS regs;

constexpr int32_t kVirtualSize = 65536;
constexpr int32_t kBackgroundSize = 256000;
constexpr int32_t kBloodSize = 256000;
constexpr int32_t kSpritesSize = 563200;

// Allocates the four buffers (in the order above), sets mode 0x13 and a black
// palette, empties the frame store. Returns 1, or 0 at the first failed
// allocation with the display mode unchanged.
int InitVGA();
// Releases the buffers and returns to text mode 3.
void DeinitVGA();
// Video BIOS set mode (int 0x10, AX = mode).
void VGAMode(int mode);
// Waits for the start of the next vertical retrace (inside one: the next).
void VTWait();
// Writes global_palette to the DAC at brightness level/256 (level capped at 256).
void SetPal(int level);
// The same, one outp a byte, for tests.
void SetPalPlain(int level);
// 65 steps of brightness 0, 4, .. 256 (fadein) or 256 .. 0 (fadeout), one per
// retrace.
void fadein();
void fadeout();
// Copies the first 64000 bytes of Virtual to video memory.
void Update();
