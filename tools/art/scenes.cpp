// The full-screen pictures: the title, the high score backdrop, and the two
// end pictures; also the two palette files.
#include <cmath>

#include "art/canvas.h"
#include "art/figures.h"
#include "art/makers.h"
#include "art/noise.h"
#include "art/paint.h"
#include "art/palettes.h"
#include "art/pcx.h"
#include "art/silhouette.h"
#include "art/sprite.h"

namespace art {

namespace {

constexpr int kW = 320, kH = 200;

// Turns a model built standing on the ground (z up) to be seen from the
// side: its forward direction at `yaw` (0 = to the right of the picture),
// the view tilted down by `tilt`.
Model side_view(Model m, double yaw, double tilt = 0.25) {
  m.transform(rot_x(M_PI / 2 - tilt) * rot_z(-yaw));
  return m;
}

void sky(Canvas& c, int horizon, std::vector<Col> stops, uint32_t seed) {
  c.each([&](int x, int y, Col& col) {
    const float t = float(y) / float(horizon);
    col = gradient(stops, t);
    // Streaks of cloud.
    const float cloud = fbm(x / 60.f, y / 14.f, 4, seed);
    col = col * (0.75f + 0.5f * cloud);
  });
}

void moon(Canvas& c, float x, float y, float r, Col col) {
  for (int k = 0; k < 12; ++k) fill_disc(c, x, y, r + 2 + k * 2.5f, col, 0.035f);
  for (int py = int(y - r - 1); py <= int(y + r + 1); ++py)
    for (int px = int(x - r - 1); px <= int(x + r + 1); ++px) {
      const float dx = (px + 0.5f - x) / r, dy = (py + 0.5f - y) / r;
      const float d2 = dx * dx + dy * dy;
      if (d2 > 1) continue;
      const float spots = fbm(px / 6.f, py / 6.f, 3, 81);
      c.at(px, py) = col * (0.8f + 0.25f * std::sqrt(1 - d2)) * (0.8f + 0.3f * spots);
    }
}

// A jagged ridge: everything below the line at height base + noise is `col`.
void ridge(Canvas& c, float base, float amp, float scale, Col col, uint32_t seed) {
  for (int x = 0; x < c.width; ++x) {
    const float h = base - amp * fbm(x / scale, 0.5f, 4, seed);
    for (int y = std::max(0, int(h)); y < c.height; ++y) c.at(x, y) = col * (1 - 0.3f * float(y - h) / 80.f);
  }
}

void dead_tree(Canvas& c, float x, float y, float h, Col col, uint32_t seed) {
  // Trunk and a few crooked branches as tapering strokes.
  struct Branch {
    float x, y, a, len, w;
    int depth;
  };
  std::vector<Branch> todo{{x, y, -float(M_PI) / 2, h, 2.2f, 0}};
  int n = 0;
  while (!todo.empty()) {
    const Branch b = todo.back();
    todo.pop_back();
    const int steps = int(b.len * 2);
    float px = b.x, py = b.y, a = b.a;
    for (int s = 0; s < steps; ++s) {
      a += (hash01(n, s, seed) - 0.5f) * 0.25f;
      px += std::cos(a) * 0.5f;
      py += std::sin(a) * 0.5f;
      fill_disc(c, px, py, std::max(0.5f, b.w * (1 - float(s) / steps * 0.6f)), col, 1);
    }
    ++n;
    if (b.depth < 3)
      for (int k = 0; k < 2; ++k)
        todo.push_back({px, py, a + (k ? 0.6f : -0.7f) * (0.6f + hash01(n, k, seed)), b.len * 0.6f, b.w * 0.6f, b.depth + 1});
  }
}

// Two glowing eyes in the dark.
void eyes(Canvas& c, float x, float y, float s) {
  for (int k = -1; k <= 1; k += 2) {
    fill_disc(c, x + k * 1.6f * s, y, 2.2f * s, hex(0x803010), 0.25f);
    fill_disc(c, x + k * 1.6f * s, y, 0.6f * s + 0.3f, hex(0xfff060), 1);
  }
}

// Draws a morvek lit by its palette colours, darkened toward a silhouette
// by `dark` (0 full colour, 1 black) and rimmed by the light behind it.
void figure(Canvas& c, const Model& m, float x, float y, float scale, float dark, float rim) {
  render_model(c, m, x, y, scale,
               [&](int mat, float light) {
                 const Col col = beast_colour(mat, light);
                 // Its eyes glow however dark it stands.
                 if (mat == 3) return col;
                 return col * (1 - dark);
               },
               rim);
}

Indexed to_picture(const Canvas& c, const Overlay& o, Palette& pal, int first, int count) {
  return quantize(c, pal, first, count, 0.035f, [&](int x, int y) { return o.get(x, y); });
}

void centred_text(Overlay& o, const std::string& s, int y, int index, int shadow, int scale = 1) {
  overlay_text(o, s, (kW - text_width(s, scale)) / 2, y, index, shadow, scale);
}

}  // namespace

Bytes make_title() {
  Canvas c(kW, kH);
  sky(c, 125, {hex(0x05040a), hex(0x1a0810), hex(0x5a1410), hex(0x8a2a12)}, 91);
  moon(c, 262, 44, 22, hex(0xe8c8a0));
  ridge(c, 122, 22, 50, hex(0x140a0c), 92);
  dead_tree(c, 40, 118, 26, hex(0x0c0608), 93);
  dead_tree(c, 292, 122, 20, hex(0x0c0608), 94);
  ridge(c, 140, 10, 30, hex(0x0c0708), 95);
  // The field below the ridge: dark, churned.
  for (int y = 140; y < kH; ++y)
    for (int x = 0; x < kW; ++x) c.at(x, y) = c.at(x, y) * (0.7f + 0.6f * fbm(x / 8.f, y / 3.f, 3, 96));
  // The horde coming over the ridge, eyes glowing.
  for (int i = 0; i < 40; ++i) {
    const float x = 120 + hash01(i, 1, 97) * 120, y = 118 + hash01(i, 2, 97) * 22;
    eyes(c, x, y, 0.5f + (y - 118) / 40.f);
  }
  for (int i = 0; i < 5; ++i) {
    const Model m = side_view(beast_model(i % 2 ? 0.8 : -0.8, 0.1 * i), M_PI + 0.3 * (i - 2));
    figure(c, m, 150 + i * 16, 152 + (i % 2) * 6, 1.7f + 0.1f * i, 0.78f, 0.8f);
  }
  // The axeman on the right, facing the horde.
  SilhouetteStyle hero;
  hero.light_x = 0.6f, hero.light_y = -1;
  paint_axeman(c, 268, 166, 96, true, ManStance::Ready, hero);

  LetterStyle logo;
  logo.height = 34;
  logo.stroke = 4.2f;
  logo.top = hex(0xd8d0c0);
  logo.bottom = hex(0x8a2010);
  logo.drip = 1.0f;
  logo.drip_colour = hex(0x8a0c08);
  logo.seed = 5;
  paint_lettering(c, "MORVEK", 160, 12, logo);
  vignette(c, 0.35f);

  // The slider panel.
  Overlay o(kW, kH);
  for (int y = 120; y <= 156; ++y)
    for (int x = 20; x <= 138; ++x) c.at(x, y) = c.at(x, y) * 0.35f;
  for (int x = 20; x <= 138; ++x) c.at(x, 120) = hex(0x6a5030), c.at(x, 156) = hex(0x3a2a1a);
  for (int y = 120; y <= 156; ++y) c.at(20, y) = hex(0x6a5030), c.at(138, y) = hex(0x3a2a1a);
  overlay_text(o, "HORDE SIZE", 30, 126, 255, 1);
  for (int x = 27; x <= 131; ++x) o.set(x, 136, 254), o.set(x, 144, 254), o.set(x, 137, 1), o.set(x, 143, 1);
  for (int y = 136; y <= 144; ++y) o.set(27, y, 254), o.set(131, y, 254), o.set(28, y, 1), o.set(130, y, 1);
  for (int y = 137; y <= 143; ++y) o.set(29, y, 1), o.set(129, y, 1);
  for (int x = 30; x <= 128; ++x)
    for (int y = 138; y <= 142; ++y) o.set(x, y, (y == 138 || y == 142 || x - 30 >= 10) ? 3 : 2);
  overlay_text(o, "1", 30, 147, 254, 1);
  overlay_text(o, "99", 120, 147, 254, 1);

  // Key help on a dark band at the bottom.
  for (int y = 166; y < kH; ++y)
    for (int x = 0; x < kW; ++x) c.at(x, y) = c.at(x, y) * 0.3f;
  centred_text(o, "UP/DOWN WALK  LEFT/RIGHT TURN  CTRL RUN  ENTER SWING", 172, 254, 1);
  centred_text(o, "LEFT/RIGHT: HORDE SIZE    ENTER: FIGHT    ESC: QUIT", 184, 255, 1);

  Palette pal{};
  pal[0] = Rgb{0, 0, 0};
  pal[1] = to_rgb(hex(0x080404));
  pal[2] = to_rgb(hex(0xe8281a));  // a filled slider cell
  pal[3] = to_rgb(hex(0x3c1612));  // an empty one
  pal[254] = to_rgb(hex(0xe8c890));
  pal[255] = to_rgb(hex(0xfff8e8));
  return encode_pcx(to_picture(c, o, pal, 4, 250), pal);
}

Bytes make_hiscore() {
  Canvas c(kW, kH);
  // Dark rough stone, lit by a torch from above.
  c.each([&](int x, int y, Col& col) {
    const float stone = fbm(x / 10.f, y / 10.f, 4, 101);
    const int course = y / 16, along = (x + (course % 2) * 20) / 40;
    const bool joint = y % 16 == 0 || (x + (course % 2) * 20) % 40 == 0;
    col = hex(0x3a2c24) * (0.5f + 0.7f * stone) * (0.8f + 0.3f * hash01(along, course, 102));
    if (joint) col = col * 0.35f;
    const float dx = (x - 160) / 200.f, dy = (y - 20) / 160.f;
    col = col * std::max(0.25f, 1.2f - std::sqrt(dx * dx + dy * dy));
  });
  // The panel the table is written on: dark, plain, so the text reads.
  for (int y = 26; y <= 120; ++y)
    for (int x = 56; x <= 310; ++x) {
      const float grain = fbm(x / 30.f, y / 8.f, 2, 103);
      c.at(x, y) = hex(0x120a0a) * (0.8f + 0.4f * grain);
    }
  for (int x = 56; x <= 310; ++x) c.at(x, 26) = c.at(x, 120) = hex(0x8a6a40), c.at(x, 27) = c.at(x, 119) = hex(0x3a2a18);
  for (int y = 26; y <= 120; ++y) c.at(56, y) = c.at(310, y) = hex(0x8a6a40), c.at(57, y) = c.at(309, y) = hex(0x3a2a18);
  // A thin rule under the heading row.
  for (int x = 100; x <= 210; ++x) c.at(x, 46) = hex(0x6a1a10);
  // Below: the axeman among the fallen.
  for (int i = 0; i < 7; ++i) {
    Model m = beast_model(0.3 * i - 1, -0.3, true);
    m.transform(rot_x(1.3 + 0.2 * i));  // lying every which way
    figure(c, side_view(m, 0.9 * i), 30 + i * 42, 180 + (i % 3) * 5, 1.8f, 0.72f, 0.5f);
  }
  SilhouetteStyle hero;
  hero.rim = hex(0xe0a050);
  hero.light_y = -1, hero.light_x = 0;
  paint_axeman(c, 28, 196, 50, false, ManStance::Raised, hero);
  paint_axeman(c, 292, 196, 50, true, ManStance::Raised, hero);
  vignette(c, 0.3f);
  Overlay o(kW, kH);
  centred_text(o, "PRESS A KEY", 190, 255, 1);
  Palette pal{};
  pal[0] = Rgb{0, 0, 0};
  pal[1] = to_rgb(hex(0x060404));
  pal[254] = rgb6(58, 54, 63);  // the highlight the game sets for this level's rows
  pal[255] = to_rgb(hex(0xf4e4c0));
  return encode_pcx(to_picture(c, o, pal, 2, 252), pal);
}

Bytes make_defeat() {
  Canvas c(kW, kH);
  sky(c, 150, {hex(0x000000), hex(0x1a0204), hex(0x4a0606), hex(0x6a100a)}, 111);
  moon(c, 160, 70, 44, hex(0x8a2010));
  // The horde looms against the red moon, the nearest the largest.
  const float scale[7] = {2.6f, 3.2f, 2.4f, 3.8f, 2.5f, 3.1f, 2.7f};
  const int order[7] = {0, 2, 4, 6, 1, 5, 3};
  for (int k : order) {
    const float x = 22 + k * 46.f;
    const Model m = side_view(beast_model(k % 2 ? 0.7 : -0.7, 0.3 + 0.05 * (k % 3)), k < 3 ? 0.4 : M_PI - 0.4, 0.12);
    figure(c, m, x, 158 + (scale[k] - 2.4f) * 6, scale[k], 0.9f, 1.1f);
  }
  ridge(c, 168, 5, 20, hex(0x100305), 112);
  // Blood across the ground, the axe fallen in it.
  for (int y = 160; y < kH; ++y)
    for (int x = 0; x < kW; ++x) {
      const float b = fbm(x / 25.f, y / 6.f, 4, 113);
      if (b > 0.45f) c.at(x, y) = mix(c.at(x, y), hex(0x5a0606) * (0.6f + 0.6f * b), 0.85f);
    }
  paint_fallen_axe(c, 92, 194, 120, -0.18f);
  LetterStyle s;
  s.height = 44;
  s.stroke = 5;
  s.top = hex(0xb01810);
  s.bottom = hex(0x4a0404);
  s.edge = hex(0x000000);
  s.drip = 2.0f;
  s.drip_colour = hex(0x6a0606);
  s.seed = 17;
  paint_lettering(c, "SLAIN", 160, 14, s);
  vignette(c, 0.5f);
  Overlay o(kW, kH);
  Palette pal{};
  pal[254] = to_rgb(hex(0xf0d8b0));
  pal[255] = to_rgb(hex(0xfff8f0));
  return encode_pcx(to_picture(c, o, pal, 1, 253), pal);
}

Bytes make_victory() {
  Canvas c(kW, kH);
  sky(c, 140, {hex(0x101830), hex(0x503048), hex(0xc05a30), hex(0xf0b050)}, 121);
  moon(c, 96, 128, 26, hex(0xfff0b0));  // the sun rising
  ridge(c, 142, 14, 40, hex(0x20140e), 122);
  // The heap of the fallen, and the axeman on it.
  fill_ellipse(c, 170, 200, 120, 26, hex(0x120a08));
  for (int i = 0; i < 16; ++i) {
    Model m = beast_model(0.4 * (i % 5) - 1, -0.2, true);
    m.transform(rot_x(1.2 + 0.3 * i) * rot_z(0.7 * i));
    const float spread = hash01(i, 1, 123) - 0.5f;
    const float x = 170 + spread * 210, y = 200 - (1 - 4 * spread * spread) * 22 + hash01(i, 2, 123) * 6;
    figure(c, side_view(m, 0.5 * i), x, y, 2.2f, 0.8f, 0.9f);
  }
  SilhouetteStyle hero;
  hero.rim = hex(0xffc070);
  hero.light_x = -1, hero.light_y = 0.1f;
  paint_axeman(c, 170, 180, 80, false, ManStance::Raised, hero);
  LetterStyle s;
  s.height = 36;
  s.stroke = 4.2f;
  s.top = hex(0xfff0c0);
  s.bottom = hex(0xb07820);
  s.edge = hex(0x201008);
  s.seed = 23;
  paint_lettering(c, "VICTORY", 160, 12, s);
  vignette(c, 0.3f);
  Overlay o(kW, kH);
  Palette pal{};
  pal[254] = to_rgb(hex(0xfff0c8));
  pal[255] = to_rgb(hex(0xffffff));
  return encode_pcx(to_picture(c, o, pal, 1, 253), pal);
}

namespace {

// A palette file: a small picture of the colours it brings, 32 swatches of
// 4 by 8, with a full palette behind it.
Bytes palette_file(int first, void (*put)(Palette&)) {
  Palette pal{};
  put_hero_colours(pal);
  put_beast_colours(pal);
  put(pal);
  Indexed swatches(128, 8);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 128; ++x) swatches.at(x, y) = uint8_t(first + x / 4);
  return encode_pcx(swatches, pal);
}

}  // namespace

Bytes make_hero_pal() { return palette_file(0, put_hero_colours); }
Bytes make_morvek_pal() { return palette_file(32, put_beast_colours); }

}  // namespace art
