#include "graphics/graphics.h"

#include <cstdlib>
#include <cstring>

uint8_t* Virtual = nullptr;
uint8_t* Background = nullptr;
uint8_t* Blood = nullptr;
uint8_t* Sprites = nullptr;
int32_t SpriteStack = 0;
uint8_t global_palette[768];
REGS regs;

namespace {
constexpr uint16_t kDacWriteIndex = 0x3C8;
constexpr uint16_t kDacData = 0x3C9;
constexpr uint16_t kInputStatus1 = 0x3DA;
constexpr uint8_t kVerticalRetrace = 0x08;
constexpr int kFrameBytes = 64000;
}  // namespace

int InitVGA() {
  if (!(Virtual = static_cast<uint8_t*>(std::malloc(kVirtualSize)))) return 0;
  if (!(Background = static_cast<uint8_t*>(std::malloc(kBackgroundSize)))) return 0;
  if (!(Blood = static_cast<uint8_t*>(std::malloc(kBloodSize)))) return 0;
  if (!(Sprites = static_cast<uint8_t*>(std::malloc(kSpritesSize)))) return 0;
  VGAMode(0x13);
  SetPal(0);
  SpriteStack = 0;
  return 1;
}

void DeinitVGA() {
  // The pointers are cleared so that a second release cannot free twice.
  std::free(Virtual);
  Virtual = nullptr;
  std::free(Sprites);
  Sprites = nullptr;
  std::free(Background);
  Background = nullptr;
  std::free(Blood);
  Blood = nullptr;
  VGAMode(3);
}

void VGAMode(int mode) {
  regs.w.ax = static_cast<uint16_t>(mode);
  int386(0x10, &regs, &regs);
}

void VTWait() {
  while (inp(kInputStatus1) & kVerticalRetrace) {
  }
  while (!(inp(kInputStatus1) & kVerticalRetrace)) {
  }
}

void SetPalPlain(int level) {
  int l = level > 256 ? 256 : level;
  outp(kDacWriteIndex, 0);
  for (int i = 0; i < 768; ++i) outp(kDacData, static_cast<uint8_t>(global_palette[i] * l / 256));
}

// The same bytes worked out first and written with one `rep outsb`: the
// fades write 65 palettes each, and a port access a byte was most of their
// cost.
void SetPal(int level) {
  int l = level > 256 ? 256 : level;
  uint8_t bytes[768];
  for (int i = 0; i < 768; ++i) bytes[i] = static_cast<uint8_t>(global_palette[i] * l / 256);
  outp(kDacWriteIndex, 0);
  outsb(kDacData, bytes, sizeof bytes);
}

void fadein() {
  for (int level = 0; level <= 256; level += 4) {
    VTWait();
    SetPal(level);
  }
}

void fadeout() {
  for (int level = 256; level >= 0; level -= 4) {
    VTWait();
    SetPal(level);
  }
}

void Update() { std::memcpy(pc::linear(pc::kVideoMemory), Virtual, kFrameBytes); }
