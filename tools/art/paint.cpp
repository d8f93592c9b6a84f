/*
 * Draws text and shapes. overlay_text stamps bitmap glyphs from glyph_rows into an Overlay, with
 * an optional shadow offset by one pixel. paint_lettering renders large lettering onto a Canvas
 * from stroke polylines: it measures each pixel's distance to the nearest segment, roughens the
 * edge with fbm, shades a chiselled bevel and adds blood drips. fill_ellipse and fill_disc blend
 * antialiased shapes, and vignette darkens toward the corners. All randomness comes from seeded
 * hashes and noise, so the same inputs paint the same pixels.
 */
#include "art/paint.h"

#include <cmath>

#include "art/makers.h"
#include "art/noise.h"

namespace art {

void overlay_text(Overlay& o, const std::string& text, int x, int y, int index, int shadow, int scale) {
  for (size_t i = 0; i < text.size(); ++i) {
    uint8_t rows[6];
    if (!glyph_rows(text[i], rows)) continue;
    const int gx = x + int(i) * 5 * scale;
    // The shadow pass runs first so the glyph pass overwrites it where they overlap; a negative
    // shadow skips it. A character with no glyph still takes its slot: at scale 2, character 3
    // starts at x + 30.
    for (int pass = 0; pass < 2; ++pass) {
      if (pass == 0 && shadow < 0) continue;
      for (int r = 0; r < 6; ++r)
        for (int b = 0; b < 5; ++b)
          if (rows[r] & (1 << b))
            for (int sy = 0; sy < scale; ++sy)
              for (int sx = 0; sx < scale; ++sx) {
                const int px = gx + b * scale + sx, py = y + r * scale + sy;
                if (pass == 0)
                  o.set(px + 1, py + 1, shadow);
                else
                  o.set(px, py, index);
              }
    }
  }
}

// Counts every character, drawable or not, and drops one trailing scale-wide column: 3 characters
// at scale 2 give 30 - 2 = 28.
int text_width(const std::string& text, int scale) { return int(text.size()) * 5 * scale - scale; }

namespace {

struct Stroke {
  char c;
  // Each consecutive pair of points forms one segment. y grows downward, so 6 is the bottom of the
  // letter.
  std::vector<std::vector<float>> lines;  // polylines of x, y pairs on a 4 x 6 grid
};

const std::vector<Stroke>& strokes() {
  // Built once on first use. Unlisted characters (B, J, Q, Z, lowercase, digits, space) get no
  // stroke from stroke_of.
  static const std::vector<Stroke> s = {
      {'A', {{0, 6, 0, 1, 1, 0, 3, 0, 4, 1, 4, 6}, {0, 3.4f, 4, 3.4f}}},
      {'C', {{4, 0.4f, 3.6f, 0, 1, 0, 0, 1, 0, 5, 1, 6, 3.6f, 6, 4, 5.6f}}},
      {'D', {{0, 0, 0, 6, 3, 6, 4, 5, 4, 1, 3, 0, 0, 0}}},
      {'E', {{4, 0, 0, 0, 0, 6, 4, 6}, {0, 3, 3, 3}}},
      {'F', {{4, 0, 0, 0, 0, 6}, {0, 3, 3, 3}}},
      {'G', {{4, 0.4f, 3.6f, 0, 1, 0, 0, 1, 0, 5, 1, 6, 4, 6, 4, 3.2f, 2.2f, 3.2f}}},
      {'H', {{0, 0, 0, 6}, {4, 0, 4, 6}, {0, 3, 4, 3}}},
      {'I', {{2, 0, 2, 6}, {1, 0, 3, 0}, {1, 6, 3, 6}}},
      {'K', {{0, 0, 0, 6}, {4, 0, 0, 3.4f}, {1.4f, 2.4f, 4, 6}}},
      {'L', {{0, 0, 0, 6, 4, 6}}},
      {'M', {{0, 6, 0, 0, 2, 3.2f, 4, 0, 4, 6}}},
      {'N', {{0, 6, 0, 0, 4, 6, 4, 0}}},
      {'O', {{1, 0, 3, 0, 4, 1, 4, 5, 3, 6, 1, 6, 0, 5, 0, 1, 1, 0}}},
      {'P', {{0, 6, 0, 0, 3, 0, 4, 1, 4, 2, 3, 3, 0, 3}}},
      {'R', {{0, 6, 0, 0, 3, 0, 4, 1, 4, 2, 3, 3, 0, 3}, {2, 3, 4, 6}}},
      {'S', {{4, 0, 1, 0, 0, 1, 0, 2, 1, 3, 3, 3, 4, 4, 4, 5, 3, 6, 0, 6}}},
      {'T', {{0, 0, 4, 0}, {2, 0, 2, 6}}},
      {'U', {{0, 0, 0, 5, 1, 6, 3, 6, 4, 5, 4, 0}}},
      {'V', {{0, 0, 2, 6, 4, 0}}},
      {'W', {{0, 0, 1, 6, 2, 3, 3, 6, 4, 0}}},
      {'X', {{0, 0, 4, 6}, {4, 0, 0, 6}}},
      {'Y', {{0, 0, 2, 3, 4, 0}, {2, 3, 2, 6}}},
  };
  return s;
}

const Stroke* stroke_of(char c) {
  for (const Stroke& s : strokes())
    if (s.c == c) return &s;
  return nullptr;
}

// Distance from p to segment ab, and the unit direction from the segment.
float seg_dist(float px, float py, float ax, float ay, float bx, float by, float& nx, float& ny) {
  const float dx = bx - ax, dy = by - ay;
  // The projection is clamped to the segment's ends. The max keeps a zero-length segment from
  // dividing by zero, so its distance is simply the distance to a.
  float t = ((px - ax) * dx + (py - ay) * dy) / std::max(1e-6f, dx * dx + dy * dy);
  t = std::clamp(t, 0.f, 1.f);
  const float qx = px - (ax + t * dx), qy = py - (ay + t * dy);
  const float d = std::sqrt(qx * qx + qy * qy);
  // A pixel exactly on the line gets no direction, so it shades as flat.
  nx = d > 1e-6f ? qx / d : 0;
  ny = d > 1e-6f ? qy / d : 0;
  return d;
}

}  // namespace

void paint_lettering(Canvas& c, const std::string& text, float cx, float top, const LetterStyle& s) {
  const float unit = s.height / 6.f;
  // Each letter is 4 units wide plus a stroke on each side plus a 0.9 unit gap. With height 24 and
  // stroke 2: unit 4, advance 16 + 4 + 3.6 = 23.6, and three letters total 70.8 - 3.6 = 67.2.
  const float advance = 4 * unit + 2 * s.stroke + unit * 0.9f;
  const float total = advance * float(text.size()) - unit * 0.9f;
  const float left = cx - total / 2 + s.stroke;
  for (size_t i = 0; i < text.size(); ++i) {
    const Stroke* st = stroke_of(text[i]);
    if (!st) continue;
    const float ox = left + float(i) * advance, oy = top + s.stroke;
    const int x0 = int(ox - s.stroke - 3), x1 = int(ox + 4 * unit + s.stroke + 3);
    // The box is padded for the stroke, 3 more pixels, and the drip below.
    const int y0 = int(oy - s.stroke - 3), y1 = int(oy + 6 * unit + s.stroke + 3 + s.drip * 3);
    for (int y = y0; y <= y1; ++y)
      for (int x = x0; x <= x1; ++x) {
        if (!c.inside(x, y)) continue;
        float best = 1e9f, nx = 0, ny = 0;
        for (const auto& line : st->lines)
          for (size_t k = 0; k + 3 < line.size(); k += 2) {
            float tx, ty;
            const float d = seg_dist(float(x) + 0.5f, float(y) + 0.5f, ox + line[k] * unit, oy + line[k + 1] * unit,
                                     ox + line[k + 2] * unit, oy + line[k + 3] * unit, tx, ty);
            if (d < best) best = d, nx = tx, ny = ty;
          }
        // fbm runs 0..1, so rag spans about -erosion to +erosion and ragged edges wander both
        // ways.
        const float rag = s.erosion * (fbm(x * 0.35f, y * 0.35f, 3, s.seed) - 0.5f) * 2;
        const float w = s.stroke + rag;
        if (best < w + 1.5f) {
          const float inner = std::clamp((w - best) / w, 0.f, 1.f);
          // Chiselled: the face turned toward the upper-left light is bright.
          const float facing = -(nx * -0.6f + ny * -0.8f);
          // Only the outer band (inner < 0.55) is bevelled; the core stays at 0.85. With a normal
          // pointing straight up (0, -1), facing is -0.8 and bevel is 0.91; pointing down, bevel
          // is 0.19.
          const float bevel = inner < 0.55f ? 0.55f - facing * 0.45f : 0.85f;
          Col fill = gradient({s.top, s.bottom}, (float(y) - oy) / (6 * unit));
          fill = fill * (0.55f + 0.6f * bevel) * (0.85f + 0.3f * fbm(x * 0.9f, y * 0.9f, 2, s.seed + 7));
          // Pixels within w are filled; a 1.5 pixel ring outside it takes the edge colour.
          if (best < w)
            c.at(x, y) = fill;
          else if (best < w + 1.5f)
            c.blend(x, y, s.edge, 0.9f);
        }
      }
    // Blood runs down from the lower strokes.
    if (s.drip > 0)
      for (int k = 0; k < 5; ++k) {
        // Hashing (i, k) with the seed keeps each letter's drips fixed from run to run.
        const float fx = ox + (hash01(int(i), k, s.seed) * 4) * unit;
        const float len = s.drip * (0.4f + hash01(int(i), k + 9, s.seed)) * unit * 2;
        // Start where the letter's lowest stroke is under fx: scan down.
        int start = -1;
        // Scanning up from the box bottom finds the lowest stroke under fx; a column that misses
        // the letter gets no drip.
        for (int y = y1; y >= y0; --y)
          if (c.inside(int(fx), y)) {
            float d = 1e9f, tx, ty;
            for (const auto& line : st->lines)
              for (size_t q = 0; q + 3 < line.size(); q += 2)
                d = std::min(d, seg_dist(fx, float(y), ox + line[q] * unit, oy + line[q + 1] * unit,
                                         ox + line[q + 2] * unit, oy + line[q + 3] * unit, tx, ty));
            if (d < s.stroke * 0.8f) {
              start = y;
              break;
            }
          }
        if (start < 0) continue;
        const float wdt = 1.2f + hash01(int(i), k + 3, s.seed) * 1.3f;
        for (int y = start; y < start + int(len); ++y) {
          const float t = float(y - start) / len;
          // The run narrows to half width at its end and darkens toward its sides.
          const float ww = wdt * (1 - 0.5f * t);
          for (int x = int(fx - ww - 1); x <= int(fx + ww + 1); ++x) {
            const float d = std::abs(float(x) + 0.5f - fx);
            if (d < ww) c.blend(x, y, s.drip_colour * (1.1f - 0.4f * d / ww), 1);
          }
        }
        // A round drop caps the run.
        fill_disc(c, fx, float(start) + len, wdt * 1.25f, s.drip_colour, 1);
      }
  }
}

void fill_disc(Canvas& c, float x, float y, float r, Col col, float alpha) { fill_ellipse(c, x, y, r, r, col, alpha); }

void fill_ellipse(Canvas& c, float x, float y, float rx, float ry, Col col, float alpha) {
  for (int py = int(y - ry - 1); py <= int(y + ry + 1); ++py)
    for (int px = int(x - rx - 1); px <= int(x + rx + 1); ++px) {
      const float dx = (float(px) + 0.5f - x) / rx, dy = (float(py) + 0.5f - y) / ry;
      const float d = std::sqrt(dx * dx + dy * dy);
      // Coverage is 0.5 on the rim and ramps to 1 about half a pixel inside and to 0 about half a
      // pixel outside.
      const float edge = std::clamp((1 - d) * std::min(rx, ry) + 0.5f, 0.f, 1.f);
      c.blend(px, py, col, edge * alpha);
    }
}

void vignette(Canvas& c, float strength) {
  c.each([&](int x, int y, Col& col) {
    const float dx = (float(x) / float(c.width) - 0.5f) * 2, dy = (float(y) / float(c.height) - 0.5f) * 2;
    // dx and dy span about -1..1, so a corner is scaled by 1 - strength and an edge midpoint by 1
    // - strength/2 (0.6 and 0.8 for strength 0.4). The max keeps a strength above 1 from going
    // negative.
    col = col * std::max(0.f, 1 - strength * (dx * dx + dy * dy) * 0.5f);
  });
}

}  // namespace art
