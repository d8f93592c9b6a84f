/*
 * Renders models built of ellipsoid parts, each clipped by planes, as seen from straight above
 * with z rising toward the viewer. top_of finds one part's highest surface over a ground point and
 * stores it in a Hit only when it beats what earlier parts gave, so trying every part leaves the
 * topmost surface. render_sprite samples a palette frame three by three per pixel, keeps each
 * pixel's commonest material and its mean light, then adds creases, an outline ring, a dithered
 * shadow and a decal, in that order. render_model runs the same search two by two per pixel and
 * blends into a true-colour canvas.
 */
#include "art/sprite.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "art/noise.h"

namespace art {

namespace {

// Nine samples per pixel; render_sprite's coverage thresholds (4 of 9, or 2 for thin parts) count
// against this grid.
constexpr int kSub = 3;                 // samples per pixel along each axis
constexpr double kNone = -1e9;

// Best surface found so far at one ground point, passed through every part's top_of call; part
// stays null while nothing is hit.
struct Hit {
  double z = kNone;
  V3 normal;
  const Part* part = nullptr;
};

// Highest point of `p` above the ground point (x, y), with its normal.
bool top_of(const Part& p, double x, double y, Hit& hit) {
  // In the part's own scaled frame the ellipsoid is the unit sphere and the
  // vertical ray is q(z) = q0 + z * dq.
  double q0[3], dq[3];
  // Offset from the part's centre to the ground point at z = 0; projecting it on each axis and
  // dividing by that radius gives q0, and dq is how far each scaled coordinate moves per unit of
  // height.
  const V3 rel{x - p.centre.x, y - p.centre.y, -p.centre.z};
  for (int i = 0; i < 3; ++i) {
    q0[i] = dot(rel, p.axis[i]) / p.radius[i];
    dq[i] = p.axis[i].z / p.radius[i];
  }
  // Coefficients of |q0 + z dq|^2 = 1, whose roots are the heights where the vertical line enters
  // and leaves the ellipsoid; a is a sum of squares, so when it is positive hi is the upper root.
  const double a = dq[0] * dq[0] + dq[1] * dq[1] + dq[2] * dq[2];
  const double b = 2 * (q0[0] * dq[0] + q0[1] * dq[1] + q0[2] * dq[2]);
  const double c = q0[0] * q0[0] + q0[1] * q0[1] + q0[2] * q0[2] - 1;
  const double disc = b * b - 4 * a * c;
  if (disc < 0) return false;
  const double root = std::sqrt(disc);
  double lo = (-b - root) / (2 * a), hi = (-b + root) / (2 * a);
  V3 top_normal{};
  bool from_cut = false;
  // Each cut keeps the side where n·p <= d: a plane facing up lowers the top, one facing down
  // raises the bottom, and a vertical plane either keeps the whole column or rejects the point.
  for (const Plane& cut : p.cuts) {
    const double base = cut.n.x * x + cut.n.y * y;
    if (std::abs(cut.n.z) < 1e-9) {
      if (base > cut.d) return false;
      continue;
    }
    const double z = (cut.d - base) / cut.n.z;
    if (cut.n.z > 0) {
      if (z < hi) hi = z, top_normal = cut.n, from_cut = true;
    } else {
      lo = std::max(lo, z);
    }
  }
  // Empty after cutting, or no higher than a part already found; on equal heights the earlier part
  // wins.
  if (hi < lo || hi <= hit.z) return false;
  if (!from_cut) {
    const double z = hi;
    V3 n{};
    // Gradient of the ellipsoid's equation at the top, carried back to world axes: each scaled
    // coordinate is divided once more by its radius.
    for (int i = 0; i < 3; ++i) n = n + p.axis[i] * ((q0[i] + z * dq[i]) / p.radius[i]);
    top_normal = n;
  }
  hit.z = hi;
  hit.normal = normalize(top_normal);
  hit.part = &p;
  return true;
}

struct Pixel {
  bool filled = false;
  int material = -1;
  double z = kNone;
  float light = 0;
};

float shade(const Hit& h, const Material& m, double sx, double sy) {
  const V3 l = light_direction();
  const double diffuse = std::max(0.0, dot(h.normal, l));
  const double up = std::max(0.0, h.normal.z);
  double lit = 0.16 + 0.66 * diffuse + 0.18 * up;
  if (m.shine > 0) {
    // Highlight toward the viewer overhead: reflect the light about the normal.
    const V3 r = h.normal * (2 * dot(h.normal, l)) - l;
    lit += m.shine * std::pow(std::max(0.0, r.z), 12.0);
  }
  lit += h.part->tone;
  if (h.part->stripes > 0) {
    // Bands fixed on the part, so they turn with the figure.
    const V3 q = V3{sx, sy, h.z} - h.part->centre;
    const double along = dot(q, h.part->axis[0]), across = dot(q, h.part->axis[1]);
    // sin exceeds 0.35 over about 39% of each period, so that share of every band is darkened by
    // 0.3; the across term bends the bands sideways.
    if (std::sin(along * h.part->stripes * 2 * M_PI + 0.4 * std::abs(across)) > 0.35) lit -= 0.3;
  }
  lit += m.grain * (hash01(int(std::floor(sx * 2)), int(std::floor(sy * 2)), 77u) - 0.5) * 2;
  return float(lit);
}

}  // namespace

V3 light_direction() { return normalize(V3{-0.55, -0.7, 0.85}); }

Frame render_sprite(const Model& model, const SpriteStyle& style, const Decal& decal) {
  std::array<Pixel, kFrameBytes> pix{};
  for (int py = 0; py < kFrameSize; ++py)
    for (int px = 0; px < kShownColumns; ++px) {
      // Tallies indexed by material number, which must lie in 0..15.
      int count[16] = {};
      float light_sum[16] = {};
      double top = kNone;
      int hits = 0;
      bool thin = false;
      for (int j = 0; j < kSub; ++j)
        for (int i = 0; i < kSub; ++i) {
          // Sample points at the centres of a 3 by 3 grid: offsets 1/6, 1/2 and 5/6 of a pixel.
          const double sx = px + (i + 0.5) / kSub, sy = py + (j + 0.5) / kSub;
          const double x = sx - style.centre_x, y = sy - style.centre_y;
          Hit h;
          for (const Part& p : model.parts) top_of(p, x, y, h);
          if (!h.part) continue;
          ++hits;
          const int m = h.part->material;
          ++count[m];
          light_sum[m] += shade(h, style.materials[m], x, y);
          top = std::max(top, h.z);
          thin = thin || h.part->thin;
        }
      // With 9 samples a pixel fills at 4 hits, or at 2 when any hit part is thin, so a shaft a
      // third of a pixel wide still shows.
      if (hits >= 4 || (thin && hits >= 2)) {
        int best = 0;
        // The commonest material wins, ties going to the lower number, and light is averaged over
        // that material's samples only.
        for (int m = 1; m < 16; ++m)
          if (count[m] > count[best]) best = m;
        pix[py * kFrameSize + px] = {true, best, top, light_sum[best] / float(count[best])};
      }
    }

  Frame f;
  auto filled = [&](int x, int y) {
    return x >= 0 && y >= 0 && x < kShownColumns && y < kFrameSize && pix[y * kFrameSize + x].filled;
  };
  for (int y = 0; y < kFrameSize; ++y)
    for (int x = 0; x < kShownColumns; ++x) {
      const Pixel& p = pix[y * kFrameSize + x];
      if (!p.filled) continue;
      const auto& ramp = style.materials[p.material].ramp;
      // Light picks a ramp entry: 0.5 on a 6-entry ramp gives floor(3) = 3; the clamp sends light
      // below 0, or at 1 and above, to the end entries.
      int k = int(std::floor(p.light * float(ramp.size())));
      k = std::clamp(k, 0, int(ramp.size()) - 1);
      // A crease: a neighbour stands well above this pixel.
      bool crease = false;
      const int dx[4] = {1, -1, 0, 0}, dy[4] = {0, 0, 1, -1};
      for (int d = 0; d < 4; ++d)
        if (filled(x + dx[d], y + dy[d]) && pix[(y + dy[d]) * kFrameSize + x + dx[d]].z > p.z + 3.5) crease = true;
      f.at(x, y) = crease ? style.outline : ramp[k];
    }
  // The outline ring around the figure.
  Frame outlined = f;
  for (int y = 0; y < kFrameSize; ++y)
    for (int x = 0; x < kShownColumns; ++x)
      if (!filled(x, y) && (filled(x + 1, y) || filled(x - 1, y) || filled(x, y + 1) || filled(x, y - 1)))
        outlined.at(x, y) = style.outline;
  // A checkered shadow thrown away from the light.
  if (style.shadow) {
    const V3 l = light_direction();
    for (int y = 0; y < kFrameSize; ++y)
      for (int x = 0; x < kShownColumns; ++x) {
        const Pixel& p = pix[y * kFrameSize + x];
        if (!p.filled) continue;
        // The offset grows with height: this light gives -l.x/l.z ≈ 0.65 and -l.y/l.z ≈ 0.82, so a
        // pixel at height 10 casts 1 right and 2 down.
        const int sx = x + int(std::lround(-l.x / l.z * p.z * 0.22));
        const int sy = y + int(std::lround(-l.y / l.z * p.z * 0.22));
        if (sx >= 0 && sy >= 0 && sx < kShownColumns && sy < kFrameSize && outlined.at(sx, sy) == 0 &&
            ((sx + sy) & 1) == 0)
          outlined.at(sx, sy) = style.outline;
      }
  }
  // The decal fills only what is still 0 after figure, ring and shadow, so it lies beneath them
  // all.
  if (decal)
    for (int y = 0; y < kFrameSize; ++y)
      for (int x = 0; x < kShownColumns; ++x)
        if (outlined.at(x, y) == 0) outlined.at(x, y) = decal(x, y);
  return outlined;
}

}  // namespace art

#include "art/canvas.h"

namespace art {

void render_model(Canvas& canvas, const Model& model, double ox, double oy, double scale,
                  const std::function<Col(int, float)>& colour, float rim) {
  // Bounds of the model on the picture, from its parts' extents.
  double x0 = 1e9, y0 = 1e9, x1 = -1e9, y1 = -1e9;
  for (const Part& p : model.parts) {
    // The largest radius bounds a part however it is turned, and cuts only shrink it, so this box
    // holds the whole model.
    const double r = std::max({p.radius[0], p.radius[1], p.radius[2]});
    x0 = std::min(x0, p.centre.x - r), x1 = std::max(x1, p.centre.x + r);
    y0 = std::min(y0, p.centre.y - r), y1 = std::max(y1, p.centre.y + r);
  }
  const int px0 = std::max(0, int(ox + x0 * scale) - 1), px1 = std::min(canvas.width - 1, int(ox + x1 * scale) + 1);
  const int py0 = std::max(0, int(oy + y0 * scale) - 1), py1 = std::min(canvas.height - 1, int(oy + y1 * scale) + 1);
  const V3 l = light_direction();
  for (int py = py0; py <= py1; ++py)
    for (int px = px0; px <= px1; ++px) {
      Col sum;
      int hits = 0;
      for (int j = 0; j < 2; ++j)
        for (int i = 0; i < 2; ++i) {
          const double x = (px + 0.25 + 0.5 * i - ox) / scale, y = (py + 0.25 + 0.5 * j - oy) / scale;
          Hit h;
          for (const Part& p : model.parts) top_of(p, x, y, h);
          if (!h.part) continue;
          ++hits;
          const double diffuse = std::max(0.0, dot(h.normal, l));
          float lit = float(0.12 + 0.7 * diffuse + 0.12 * std::max(0.0, h.normal.z)) + h.part->tone;
          lit += 0.05f * (hash01(int(x * 3), int(y * 3), 91u) - 0.5f);
          Col c = colour(h.part->material, std::clamp(lit, 0.f, 1.f));
          // Light from behind catches the upper edges of the silhouette.
          if (rim > 0) c = c + Col{1.0f, 0.55f, 0.35f} * float(rim * std::pow(std::max(0.0, -h.normal.y), 3.0));
          sum = sum + c;
        }
      // Mean colour of the covered samples, with the covered share as the blend amount: 3 hits of
      // 4 give 0.75.
      if (hits) canvas.blend(px, py, sum * (1.f / float(hits)), float(hits) / 4.f);
    }
}

}  // namespace art
