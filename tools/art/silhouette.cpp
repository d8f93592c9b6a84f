/*
 * Paints the axeman and a fallen axe as soft-edged shapes given by signed distance. A Shape is a
 * union of tapered capsules, ellipses and polygons, and dist returns the smallest distance to any
 * of them, negative inside. axeman builds one for a stance in units of the man's height.
 * paint_axeman scales and mirrors it onto the canvas with an antialiased edge and a rim light.
 * paint_fallen_axe rotates each pixel into the axe's frame and paints the handle, the blade and
 * their shadow.
 */
#include "art/silhouette.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace art {

namespace {

// A segment from a to b whose radius changes linearly from ra to rb.
struct Capsule {
  float ax, ay, bx, by, ra, rb;  // ends and their radii
};
struct Blob {
  float x, y, rx, ry;
};
// Flat x, y pairs; the last point joins back to the first.
struct Poly {
  std::vector<float> xy;
};

struct Shape {
  std::vector<Capsule> caps;
  std::vector<Blob> blobs;
  std::vector<Poly> polys;

  // Signed distance: negative inside.
  float dist(float px, float py) const {
    float d = 1e9f;
    for (const Capsule& k : caps) {
      const float dx = k.bx - k.ax, dy = k.by - k.ay;
      // t is the projection of the point onto the segment; the max keeps a zero-length capsule
      // from dividing by zero.
      float t = ((px - k.ax) * dx + (py - k.ay) * dy) / std::max(1e-9f, dx * dx + dy * dy);
      t = std::clamp(t, 0.f, 1.f);
      const float qx = px - (k.ax + t * dx), qy = py - (k.ay + t * dy);
      // Example: a capsule from (0,0) to (1,0) with radii 0.1 and 0.3, and the point (0.5,0.5),
      // give t = 0.5, an offset of 0.5 and a radius of 0.2, so a distance of 0.3.
      d = std::min(d, std::sqrt(qx * qx + qy * qy) - (k.ra + (k.rb - k.ra) * t));
    }
    for (const Blob& b : blobs) {
      const float nx = (px - b.x) / b.rx, ny = (py - b.y) / b.ry;
      // Normalised radius minus one, scaled by the smaller radius; exact for circles, so a circle
      // of radius 2 and a point 3 from its centre give 1.
      d = std::min(d, (std::sqrt(nx * nx + ny * ny) - 1) * std::min(b.rx, b.ry));
    }
    for (const Poly& p : polys) {
      // Distance to the edges, negative when inside (even-odd rule).
      float e = 1e9f;
      bool inside = false;
      const size_t n = p.xy.size() / 2;
      // j trails i, so every edge is visited, including the closing one from the last point to the
      // first.
      for (size_t i = 0, j = n - 1; i < n; j = i++) {
        const float xi = p.xy[2 * i], yi = p.xy[2 * i + 1], xj = p.xy[2 * j], yj = p.xy[2 * j + 1];
        // Even-odd test: flips for each edge crossed by a ray from the point toward +x.
        if ((yi > py) != (yj > py) && px < (xj - xi) * (py - yi) / (yj - yi) + xi) inside = !inside;
        const float dx = xj - xi, dy = yj - yi;
        float t = ((px - xi) * dx + (py - yi) * dy) / std::max(1e-9f, dx * dx + dy * dy);
        t = std::clamp(t, 0.f, 1.f);
        const float qx = px - (xi + t * dx), qy = py - (yi + t * dy);
        e = std::min(e, std::sqrt(qx * qx + qy * qy));
      }
      d = std::min(d, inside ? -e : e);
    }
    return d;
  }
};

// The man in units of his height, feet at y = 0, crown at y = -1, facing +x.
Shape axeman(ManStance stance) {
  Shape s;
  auto cap = [&](float ax, float ay, float bx, float by, float ra, float rb) { s.caps.push_back({ax, ay, bx, by, ra, rb}); };
  // Legs planted wide.
  cap(0.03f, -0.50f, 0.13f, -0.27f, 0.075f, 0.055f);
  cap(0.13f, -0.27f, 0.12f, -0.04f, 0.055f, 0.035f);
  cap(0.11f, -0.025f, 0.21f, -0.015f, 0.03f, 0.025f);
  cap(-0.03f, -0.50f, -0.11f, -0.27f, 0.075f, 0.055f);
  cap(-0.11f, -0.27f, -0.18f, -0.04f, 0.055f, 0.035f);
  cap(-0.19f, -0.025f, -0.09f, -0.015f, 0.03f, 0.025f);
  // A barrel chest, broad back under a fur cape, thick neck, bearded head.
  s.blobs.push_back({0.0f, -0.63f, 0.135f, 0.18f});
  s.blobs.push_back({-0.05f, -0.75f, 0.14f, 0.075f});
  cap(-0.14f, -0.74f, -0.2f, -0.52f, 0.05f, 0.02f);  // the cape's tail
  cap(0.0f, -0.8f, 0.01f, -0.86f, 0.065f, 0.06f);
  s.blobs.push_back({0.015f, -0.91f, 0.07f, 0.08f});
  s.blobs.push_back({0.075f, -0.85f, 0.045f, 0.06f});
  s.caps.push_back({0.0f, -0.51f, 0.0f, -0.47f, 0.11f, 0.11f});  // belt and hips
  // With the axe raised, the shape reaches about 1.51 heights above the feet, which the 1.55 in
  // paint_axeman's scan covers.
  if (stance == ManStance::Raised) {
    // Both fists high, the axe held aloft.
    cap(0.04f, -0.76f, 0.13f, -0.92f, 0.055f, 0.045f);
    cap(0.13f, -0.92f, 0.11f, -1.07f, 0.045f, 0.04f);
    cap(-0.05f, -0.75f, 0.02f, -0.93f, 0.055f, 0.045f);
    cap(0.02f, -0.93f, 0.08f, -1.09f, 0.045f, 0.04f);
    cap(0.06f, -0.99f, 0.17f, -1.42f, 0.02f, 0.018f);
    s.polys.push_back({{0.15f, -1.41f, 0.21f, -1.42f, 0.27f, -1.51f, 0.32f, -1.46f, 0.35f, -1.35f, 0.34f, -1.23f,
                         0.29f, -1.14f, 0.24f, -1.24f, 0.17f, -1.31f}});
    s.polys.push_back({{0.16f, -1.36f, 0.11f, -1.38f, 0.1f, -1.3f, 0.15f, -1.28f}});
  } else {
    // The axe across the body, head forward and low, ready to swing.
    cap(0.04f, -0.76f, 0.16f, -0.62f, 0.055f, 0.045f);
    cap(0.16f, -0.62f, 0.25f, -0.55f, 0.045f, 0.04f);
    cap(-0.05f, -0.75f, 0.02f, -0.6f, 0.055f, 0.045f);
    cap(0.02f, -0.6f, 0.14f, -0.5f, 0.045f, 0.04f);
    cap(0.06f, -0.44f, 0.45f, -0.82f, 0.02f, 0.018f);
    s.polys.push_back({{0.4f, -0.77f, 0.45f, -0.8f, 0.5f, -0.92f, 0.57f, -0.95f, 0.63f, -0.86f, 0.62f, -0.74f,
                         0.55f, -0.68f, 0.5f, -0.76f, 0.43f, -0.73f}});
    s.polys.push_back({{0.43f, -0.83f, 0.38f, -0.86f, 0.4f, -0.78f}});
  }
  return s;
}

}  // namespace

void paint_axeman(Canvas& c, float x, float feet_y, float height, bool mirror, ManStance stance,
                  const SilhouetteStyle& style) {
  const Shape s = axeman(stance);
  const float flip = mirror ? -1.f : 1.f;
  // Maps a canvas point into shape units relative to the feet, flips x when mirrored, and scales
  // the distance back to pixels.
  auto d_at = [&](float px, float py) { return s.dist((px - x) / height * flip, (py - feet_y) / height) * height; };
  const int x0 = int(x - height * 0.7f), x1 = int(x + height * 0.7f);
  const int y0 = int(feet_y - height * 1.55f), y1 = int(feet_y + 2);
  const float ll = std::sqrt(style.light_x * style.light_x + style.light_y * style.light_y);
  for (int py = std::max(0, y0); py <= std::min(c.height - 1, y1); ++py)
    for (int px = std::max(0, x0); px <= std::min(c.width - 1, x1); ++px) {
      const float fx = px + 0.5f, fy = py + 0.5f;
      const float d = d_at(fx, fy);
      // Pixels more than one pixel outside would get zero alpha anyway.
      if (d > 1) continue;
      Col col = style.body;
      if (d > -style.rim_width) {
        // Edge light where the outline faces the light behind the figure.
        const float gx = d_at(fx + 0.5f, fy) - d_at(fx - 0.5f, fy), gy = d_at(fx, fy + 0.5f) - d_at(fx, fy - 0.5f);
        const float gl = std::sqrt(gx * gx + gy * gy) + 1e-6f;
        const float facing = (gx * style.light_x + gy * style.light_y) / (gl * ll);
        // The rim fades from full at the outline to nothing at rim_width inside: with rim_width 2,
        // d = -1 gives half.
        if (facing > 0) col = col + style.rim * (facing * (1 + d / style.rim_width));
      }
      // Alpha is 0.5 - d clamped: d = -0.5 is opaque, 0 is half, and 0.5 is clear.
      c.blend(px, py, col, std::clamp(0.5f - d, 0.f, 1.f));
    }
}

}  // namespace art

namespace art {

void paint_fallen_axe(Canvas& c, float x, float y, float length, float angle) {
  // In the axe's own frame: u along the handle (0..1 of length), v across.
  const float ca = std::cos(angle), sa = std::sin(angle);
  Shape handle, blade;
  handle.caps.push_back({0, 0, 1, 0, 0.028f, 0.024f});
  blade.polys.push_back({{0.86f, 0.0f, 0.8f, 0.2f, 0.87f, 0.32f, 1.0f, 0.34f, 1.07f, 0.22f, 1.02f, 0.0f}});
  blade.polys.push_back({{0.88f, 0.0f, 0.9f, -0.09f, 0.99f, -0.09f, 1.0f, 0.0f}});
  // A square of 1.2 lengths around the pivot holds the blade, which reaches u = 1.07 and v = 0.34.
  const int r = int(length * 1.2f);
  for (int py = int(y) - r; py <= int(y) + r; ++py)
    for (int px = int(x) - r; px <= int(x) + r; ++px) {
      if (!c.inside(px, py)) continue;
      const float dx = px + 0.5f - x, dy = py + 0.5f - y;
      // Rotates the offset by -angle and divides by length, so u runs along the handle and v
      // across it.
      const float u = (dx * ca + dy * sa) / length, v = (-dx * sa + dy * ca) / length;
      const float dh = handle.dist(u, v) * length, db = blade.dist(u, v) * length;
      // Shadow on the ground, down and to the right.
      const float ds = std::min(handle.dist(u - 0.01f, v - 0.02f), blade.dist(u - 0.01f, v - 0.02f)) * length;
      // Shadow only on ground that neither the handle nor the blade covers.
      if (ds < 0 && dh > 0 && db > 0) c.blend(px, py, Col{0, 0, 0}, 0.5f);
      // The blade is drawn over the handle; the handle only where the blade is more than a pixel
      // away.
      if (db < 1) {
        const float shine = 0.55f + 0.45f * std::clamp(-v * 3 + u - 0.7f, 0.f, 1.f);
        Col steel = hex(0x8a949c) * shine;
        if (v > 0.22f) steel = mix(steel, hex(0x6a0a08), 0.8f);  // the edge, bloodied
        // Pixels within 1.2 pixels inside the blade's outline are darkened to a dark rim.
        if (db > -1.2f) steel = steel * 0.5f;
        c.blend(px, py, steel, std::clamp(0.5f - db, 0.f, 1.f));
      } else if (dh < 1) {
        Col wood = hex(0x6a4422) * (0.7f + 0.4f * std::clamp(-v * 30 + 0.5f, 0.f, 1.f));
        c.blend(px, py, wood, std::clamp(0.5f - dh, 0.f, 1.f));
      }
    }
}

}  // namespace art
