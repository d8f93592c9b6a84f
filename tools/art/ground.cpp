// The world's ground, 640 by 400: trampled earth, patches of coarse grass,
// stones and a few old bones, ringed by a wall of rough blocks; and the
// blood layer the extra-gore mode paints the ground from.
#include <cmath>

#include "art/canvas.h"
#include "art/makers.h"
#include "art/noise.h"
#include "art/paint.h"
#include "art/pcx.h"

namespace art {

namespace {

constexpr int kW = 640, kH = 400;
constexpr int kWall = 14;  // wall thickness in pixels

void paint_earth(Canvas& c) {
  const Col soil_dark = hex(0x2e2116), soil = hex(0x5a4430), dust = hex(0x7c6648), mud = hex(0x3a2c20);
  c.each([&](int x, int y, Col& col) {
    const float broad = fbm(x / 90.f, y / 90.f, 3, 11);
    const float mid = fbm(x / 14.f, y / 14.f, 3, 12);
    const float fine = hash01(x, y, 13);
    col = gradient({soil_dark, soil, dust}, 0.15f + broad * 0.7f + (mid - 0.5f) * 0.5f);
    // Trampled, churned tracks: darker and smoother.
    const float track = fbm(x / 40.f + 3, y / 40.f, 2, 14);
    if (track > 0.58f) col = mix(col, mud, std::min(1.f, (track - 0.58f) * 6));
    // Clods and grit.
    const float clod = value_noise(x / 2.5f, y / 2.5f, 15);
    col = col * (0.78f + 0.22f * clod + 0.18f * fine);
    // Cracks in the dry earth.
    const float crack = std::abs(fbm(x / 30.f, y / 30.f, 3, 16) - 0.5f);
    if (crack < 0.012f && broad > 0.45f) col = col * 0.55f;
  });
}

void paint_grass(Canvas& c) {
  const Col dark = hex(0x232c12), mid = hex(0x4a5424), light = hex(0x7a7c3a), straw = hex(0x8c7c46);
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) {
      const float g = fbm(x / 60.f, y / 60.f, 4, 21);
      if (g < 0.55f) continue;
      const float density = std::min(1.f, (g - 0.55f) * 5);
      // Moss-dark under the grass.
      c.at(x, y) = mix(c.at(x, y), dark, 0.45f * density);
      if (hash01(x, y, 22) > density * 0.22f) continue;
      // A blade: a short stroke leaning with the wind.
      const int len = 2 + int(hash01(x, y, 23) * 4);
      const float lean = (hash01(x, y, 24) - 0.3f) * 0.8f;
      const Col tip = hash01(x, y, 25) > 0.8f ? straw : gradient({mid, light}, hash01(x, y, 26));
      for (int k = 0; k < len; ++k) c.blend(x + int(std::lround(lean * k)), y - k, mix(dark, tip, float(k + 1) / len), 0.9f);
    }
}

void paint_stone(Canvas& c, float x, float y, float r, float seed, Col base) {
  // Shadow first, down and to the right, away from the light.
  fill_ellipse(c, x + r * 0.35f, y + r * 0.4f, r * 1.05f, r * 0.9f, hex(0x140e0a), 0.55f);
  for (int py = int(y - r - 1); py <= int(y + r + 1); ++py)
    for (int px = int(x - r - 1); px <= int(x + r + 1); ++px) {
      const float dx = (px + 0.5f - x) / r, dy = (py + 0.5f - y) / (r * 0.85f);
      const float wob = 1 + 0.18f * (value_noise(px * 0.5f, py * 0.5f, uint32_t(seed)) - 0.5f);
      const float d2 = dx * dx + dy * dy;
      if (d2 > wob * wob) continue;
      const float nz = std::sqrt(std::max(0.f, 1 - d2));
      const float lit = 0.35f + 0.65f * std::max(0.f, -0.5f * dx - 0.6f * dy + 0.65f * nz);
      c.at(px, py) = base * (0.45f + 0.75f * lit) * (0.9f + 0.2f * hash01(px, py, 31));
    }
}

void paint_stones(Canvas& c) {
  const Col greys[3] = {hex(0x6c6a62), hex(0x7e7868), hex(0x5c605c)};
  for (int i = 0; i < 1400; ++i) {
    const float x = kWall + hash01(i, 1, 41) * (kW - 2 * kWall), y = kWall + hash01(i, 2, 41) * (kH - 2 * kWall);
    // Stones gather in stony patches and are rare elsewhere.
    if (fbm(x / 70.f, y / 70.f, 2, 42) < 0.5f && i % 4 != 0) continue;
    float r = 0.7f + std::pow(hash01(i, 3, 41), 3.f) * 4.0f;
    if (i % 60 == 0) r += 4;  // now and then a boulder
    paint_stone(c, x, y, r, float(i), greys[i % 3]);
  }
}

void paint_bones(Canvas& c) {
  const Col bone = hex(0xb8ac8c);
  for (int i = 0; i < 26; ++i) {
    const float x = 30 + hash01(i, 1, 51) * (kW - 60), y = 30 + hash01(i, 2, 51) * (kH - 60);
    const float a = hash01(i, 3, 51) * 6.28f, len = 3 + hash01(i, 4, 51) * 4;
    for (int k = -int(len); k <= int(len); ++k) {
      const float px = x + std::cos(a) * k, py = y + std::sin(a) * k;
      c.blend(int(px) + 1, int(py) + 1, hex(0x1a1410), 0.5f);
      c.blend(int(px), int(py), bone * (0.8f + 0.2f * hash01(k, i, 52)), 1);
    }
    fill_disc(c, x + std::cos(a) * len, y + std::sin(a) * len, 1.3f, bone, 1);
    fill_disc(c, x - std::cos(a) * len, y - std::sin(a) * len, 1.3f, bone * 0.9f, 1);
  }
}

// Rough blocks all round the field; the wall's inner foot throws a shadow.
void paint_wall(Canvas& c) {
  const Col stone = hex(0x6e6a60), mortar = hex(0x1e1a16), moss = hex(0x3a4420);
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) {
      const int d = std::min({x, y, kW - 1 - x, kH - 1 - y});
      if (d >= kWall) {
        // Shadow at the wall's foot.
        if (d < kWall + 7) c.at(x, y) = c.at(x, y) * (0.45f + 0.55f * float(d - kWall) / 7.f);
        continue;
      }
      const bool horizontal = (y < kWall || y >= kH - kWall) && !(x < kWall - 1 || x > kW - kWall);
      // Blocks 18 long and 7 high, courses offset, laid along the wall.
      const int u = horizontal ? x : y, v = horizontal ? y : x;
      const int course = v / 7;
      const int along = u + (course % 2) * 9 + int(hash01(course, 0, 61) * 6);
      const bool joint = v % 7 == 0 || along % 18 == 0;
      const float lit_side = (x < kWall || y < kWall) ? 0.85f : 1.1f;
      Col col = stone * (0.75f + 0.35f * fbm(x / 5.f, y / 5.f, 3, 62)) * lit_side;
      col = col * (0.85f + 0.3f * hash01(along / 18, course, 63));
      if (fbm(x / 20.f, y / 20.f, 3, 64) > 0.62f) col = mix(col, moss, 0.6f);
      // Top of the wall lighter than its inner face.
      if (d > kWall - 4) col = col * 0.7f;
      c.at(x, y) = joint ? mortar : col;
    }
}

}  // namespace

// Prints of clawed feet and boots trodden into the soft tracks.
void paint_prints(Canvas& c) {
  for (int i = 0; i < 700; ++i) {
    const float x = 20 + hash01(i, 1, 141) * (kW - 40), y = 20 + hash01(i, 2, 141) * (kH - 40);
    if (fbm(x / 40.f + 3, y / 40.f, 2, 14) < 0.56f) continue;
    const float a = hash01(i, 3, 141) * 6.28f;
    fill_ellipse(c, x, y, 1.6f, 1.1f, hex(0x1c140c), 0.6f);
    for (int k = -1; k <= 1; ++k)
      c.blend(int(x + std::cos(a + k * 0.5f) * 2.6f), int(y + std::sin(a + k * 0.5f) * 2.6f), hex(0x1c140c), 0.6f);
  }
}

Bytes make_ground() {
  Canvas c(kW, kH);
  paint_earth(c);
  paint_prints(c);
  paint_grass(c);
  paint_bones(c);
  paint_stones(c);
  paint_wall(c);
  Palette pal{};
  // Entries 192..253 are the ground's own; 254 and 255 stay bright for the
  // kill counter, which the game prints over the ground.
  Indexed picture = quantize(c, pal, 192, 62, 0.05f);
  pal[254] = to_rgb(hex(0xfff2a8));
  pal[255] = to_rgb(hex(0xfffbe8));
  return encode_pcx(picture, pal);
}

Bytes make_blood() {
  Palette pal{};
  for (int i = 0; i < 16; ++i) {
    const float t = float(i) / 15.f;
    pal[176 + i] = to_rgb(gradient({hex(0x1c0203), hex(0x4a0606), hex(0x7a0e0a), hex(0x9e2214)}, t));
  }
  Indexed picture(kW, kH);
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) {
      // Clotted, mottled: broad blotches with fine speckle.
      const float v = fbm(x / 9.f, y / 9.f, 4, 71) * 0.75f + hash01(x, y, 72) * 0.25f;
      const int k = std::clamp(int((v - 0.2f) * 1.7f * 16), 0, 15);
      picture.at(x, y) = uint8_t(176 + k);
    }
  return encode_pcx(picture, pal);
}

}  // namespace art
