// The colours of the sprites. The man is drawn with entries 1..31 (taken by
// the game from "hero.pal"), the morveks, their deaths and the chunks with
// 32..63 (from "morvek.pal"). Each material is a ramp, darkest first.
#pragma once

#include <vector>

#include "art/image.h"

namespace art {

namespace hero {
constexpr uint8_t kOutline = 1;
constexpr int kSkin = 2, kSkinN = 6;
constexpr int kHair = 8, kHairN = 4;
constexpr int kLeather = 12, kLeatherN = 4;
constexpr int kFur = 16, kFurN = 4;
constexpr int kMetal = 20, kMetalN = 4;
constexpr int kWood = 24, kWoodN = 3;
constexpr int kBlood = 27, kBloodN = 5;
}  // namespace hero

namespace beast {
constexpr uint8_t kOutline = 32;
constexpr int kSkin = 33, kSkinN = 8;
constexpr int kHide = 41, kHideN = 4;
constexpr int kBone = 45, kBoneN = 4;
constexpr int kEye = 49;  // 49 bright, 50 glow
constexpr int kBlood = 51, kBloodN = 6;
constexpr int kFlesh = 57, kFleshN = 4;
constexpr int kGore = 61, kGoreN = 3;
}  // namespace beast

// Fills entries 1..31 (the man) and 32..63 (the creatures).
void put_hero_colours(Palette& pal);
void put_beast_colours(Palette& pal);

// Indices first .. first + n - 1 as a ramp.
std::vector<uint8_t> ramp_of(int first, int n);

}  // namespace art
