/*
 * Fills the palette entries for the man and the creatures from fixed hex ramps, each material
 * starting at the index its constant in palettes.h names, and builds lists of consecutive indices
 * that stand for such a ramp.
 */
#include "art/palettes.h"

#include "art/color.h"

namespace art {

void put_hero_colours(Palette& pal) {
  using namespace hero;
  pal[kOutline] = to_rgb(hex(0x120c08));
  put_ramp(pal, kSkin, kSkinN, {0x2a160e, 0x5a3220, 0x8a5434, 0xae7448, 0xca9062, 0xdcac7c});
  put_ramp(pal, kHair, kHairN, {0x120a06, 0x34200f, 0x60381a, 0x945a2a});
  put_ramp(pal, kLeather, kLeatherN, {0x24160c, 0x4a301c, 0x725030, 0x9c7850});
  put_ramp(pal, kFur, kFurN, {0x1e1812, 0x40342a, 0x66543e, 0x8c7658});
  put_ramp(pal, kMetal, kMetalN, {0x2c3034, 0x58606a, 0x8c96a0, 0xc4ccd4});
  put_ramp(pal, kWood, kWoodN, {0x3c2410, 0x6c4420, 0x9c6c38});
  put_ramp(pal, kBlood, kBloodN, {0x2a0304, 0x5a0808, 0x8c0e0c, 0xb41c14, 0xd8402c});
}

void put_beast_colours(Palette& pal) {
  using namespace beast;
  pal[kOutline] = to_rgb(hex(0x0a0c06));
  put_ramp(pal, kSkin, kSkinN, {0x121810, 0x263222, 0x425238, 0x647652, 0x8e9c70, 0xc4c89c});
  put_ramp(pal, kHide, kHideN, {0x22141c, 0x42283a, 0x64405a, 0x8a6478});
  put_ramp(pal, kBone, kBoneN, {0x4a4030, 0x8a7a5a, 0xc4b48a, 0xf2e8c8});
  pal[kEye] = to_rgb(hex(0xfff25a));
  pal[kEye + 1] = to_rgb(hex(0xe0781a));
  put_ramp(pal, kBlood, kBloodN, {0x240204, 0x4a0606, 0x720c0a, 0x9a1810, 0xbe2c1c, 0xe05036});
  put_ramp(pal, kFlesh, kFleshN, {0x5a2426, 0x94484a, 0xc47872, 0xeaaa9c});
  put_ramp(pal, kGore, kGoreN, {0x160606, 0x2e0e0c, 0x4a1a14});
}

// Example: ramp_of(33, 3) gives {33, 34, 35}; an n of zero or less gives an empty list, and values
// past 255 wrap in the uint8_t cast.
std::vector<uint8_t> ramp_of(int first, int n) {
  std::vector<uint8_t> r;
  for (int i = 0; i < n; ++i) r.push_back(uint8_t(first + i));
  return r;
}

}  // namespace art
