// The morveks: squat, hunched creatures with a humped back ridged with bony
// plates, a low head with tusks and two glowing eyes, long clawed arms they
// knuckle along on and short thick hind legs. Also their deaths and the
// chunks a heavy blow tears off them.
#include <cmath>

#include "art/makers.h"
#include "art/noise.h"
#include "art/palettes.h"
#include "art/sprite.h"

namespace art {

namespace {

enum { kSkin, kHide, kBone, kEye, kBlood, kFlesh, kGore };

SpriteStyle beast_style(bool shadow = true) {
  SpriteStyle s;
  s.materials = {
      {ramp_of(beast::kSkin, beast::kSkinN), 0.25f, 0.10f},
      {ramp_of(beast::kHide, beast::kHideN), 0.1f, 0.08f},
      {ramp_of(beast::kBone, beast::kBoneN), 0.2f, 0.04f},
      {{uint8_t(beast::kEye + 1), uint8_t(beast::kEye), uint8_t(beast::kEye)}, 0.f, 0.f},
      {ramp_of(beast::kBlood, beast::kBloodN), 0.5f, 0.08f},
      {ramp_of(beast::kFlesh, beast::kFleshN), 0.4f, 0.10f},
      {ramp_of(beast::kGore, beast::kGoreN), 0.2f, 0.1f},
  };
  s.outline = beast::kOutline;
  s.shadow = shadow;
  return s;
}

// The creatures are modelled at the man's scale and drawn a little smaller:
// he should stand out among them.
constexpr double kBeastScale = 0.86;

double smooth(double t) {
  t = std::clamp(t, 0.0, 1.0);
  return t * t * (3 - 2 * t);
}

// Body coordinates: x forward, y to its right, z up.
struct BeastPose {
  double swing = 0;     // left arm forward (+) / right arm forward (-)
  double bob = 0;       // body raised
  double roll = 0;      // body rolled toward its right
  double rear = 0;      // head and shoulders raised (radians)
  double splay = 0;     // limbs thrown out flat (dying)
  double dead = 0;      // eyes dimmed, hide darkened
  bool head_on = true;  // false: the head is struck off (drawn apart)
};

void add_claws(Model& m, V3 hand, V3 forward, V3 side, double len) {
  for (int c = -1; c <= 1; ++c) {
    const V3 dir = normalize(forward + side * (0.45 * c) + V3{0, 0, -0.25});
    m.limb(hand + dir * 0.8, hand + dir * len, 0.62, kBone).thin = true;
  }
}

Model beast_head(const BeastPose& p) {
  Model h;
  const float dim = float(-0.25 * p.dead);
  h.ellipsoid({9.2, 0, 9.4}, {1, 0, 0.25}, {0, 1, 0}, 4.2, 3.8, 3.1, kSkin).tone = 0.06f + dim;
  h.ellipsoid({11.4, 0, 7.6}, {1, 0, 0}, {0, 1, 0}, 2.6, 2.7, 1.6, kSkin).tone = -0.06f + dim;  // jaw
  h.ellipsoid({8.9, 0, 12.3}, {1, 0, 0.3}, {0, 1, 0}, 2.2, 1.2, 1.0, kHide).tone = dim;         // crest
  for (int side = -1; side <= 1; side += 2) {
    h.ball({11.9, 1.75 * side, 11.2}, 1.05, p.dead < 0.5 ? kEye : kGore);
    h.ellipsoid({10.3, 1.8 * side, 11.8}, {1, 0, 0}, {0, 1, 0}, 0.9, 1.3, 0.7, kHide).tone = dim;  // brow
    h.limb({11.6, 2.4 * side, 7.4}, {14.4, 1.8 * side, 9.0}, 0.8, kBone).thin = true;               // tusk
  }
  h.ellipsoid({13.2, 0, 8.0}, {1, 0, 0}, {0, 1, 0}, 1.0, 1.6, 0.8, kGore);  // maw
  return h;
}

Model build_beast(const BeastPose& p) {
  Model body;
  const float dim = float(-0.22 * p.dead);
  const V3 lift{0, 0, p.bob};
  // Hind legs: thick haunches, knees out, clawed feet.
  for (int side = -1; side <= 1; side += 2) {
    const double step = -p.swing * side;
    const V3 hip = V3{-5, 4.2 * side, 6.2} + lift;
    const V3 knee = lerp(V3{-2.5 + 0.6 * step, 8.2 * side, 4.2}, V3{-6, 10.5 * side, 1.5}, p.splay);
    const V3 foot = lerp(V3{-5.5 + 2.4 * step, 7.2 * side, 1.0}, V3{-10, 10.0 * side, 0.8}, p.splay);
    body.limb(hip, knee, 2.9, kSkin).tone = -0.06f + dim;
    body.limb(knee, foot, 2.0, kSkin).tone = -0.1f + dim;
    add_claws(body, foot + V3{0.6, 0, 0}, V3{1, 0.2 * side, 0}, V3{0, 1, 0}, 2.6);
  }
  body.limb(V3{-9, 0, 6.5} + lift, lerp(V3{-13.5, 0, 2.2}, V3{-13, 3, 0.8}, p.splay), 1.4, kHide).tone = dim;
  // Haunches, the hunched back and the heavy shoulders.
  Part& rump = body.ellipsoid(V3{-5, 0, 6.4} + lift, {1, 0, 0}, {0, 1, 0}, 4.2, 5.4, 4.4, kSkin);
  rump.tone = -0.04f + dim;
  rump.stripes = 0.3f;
  Part& back = body.ellipsoid(V3{-0.6, 0, 8.8} + lift, {1, 0, 0.35}, {0, 1, 0}, 7.0, 5.5, 5.0, kSkin);
  back.tone = -0.04f + dim;
  back.stripes = 0.24f;
  body.ellipsoid(V3{3.6, 0, 10.0} + lift, {1, 0, 0}, {0, 1, 0}, 3.2, 6.3, 3.7, kSkin).tone = dim;
  // A dark ridge along the spine, bony spikes rising from it.
  body.ellipsoid(V3{-0.8, 0, 12.6} + lift, {1, 0, 0.3}, {0, 1, 0}, 7.4, 2.0, 1.6, kHide).tone = dim;
  for (int i = 0; i < 5; ++i) {
    const double f = 4.2 - 2.9 * i;
    const double z = 14.2 - 0.05 * (f - 2) * (f - 2);
    body.limb(V3{f, 0, z - 1.0} + lift, V3{f - 1.9, 0, z + 2.0 - 0.25 * i} + lift, 1.0 - 0.08 * i, kBone).tone = dim;
  }
  if (p.head_on) body.append(beast_head(p));
  // Rearing lifts the front about the hips.
  const V3 pivot{-5, 0, 6};
  body.transform(rot_y(-p.rear), pivot);
  // Long arms from the shoulders out to the knuckles on the ground ahead.
  for (int side = -1; side <= 1; side += 2) {
    const double reach = p.swing * side;
    const V3 shoulder = rot_y(-p.rear) * (V3{4.0, 6.6 * side, 10.5 + p.bob} - pivot) + pivot;
    const V3 elbow = lerp(V3{3.4 + 0.8 * reach, 11.0 * side, 7.5}, V3{2.0, 12.5 * side, 1.8}, p.splay);
    const V3 hand = lerp(V3{8.6 + 3.0 * reach, 9.6 * side - 0.5 * reach * side, 1.8},
                         V3{7.5 + reach, 13.0 * side, 1.0}, p.splay);
    body.limb(shoulder, elbow, 2.3, kSkin).tone = dim;
    body.limb(elbow, hand, 1.9, kSkin).tone = -0.04f + dim;
    add_claws(body, hand, normalize(hand - elbow) + V3{0.8, 0, 0}, V3{-0.2 * side, 1.0 * side, 0}, 3.6);
  }
  body.transform(rot_x(p.roll), V3{0, 0, 0});
  return body;
}

}  // namespace

FrameFile make_morvek_walk(int pose) {
  BeastPose p;
  p.swing = double(1 - pose);  // 0: left arm forward, 1: between, 2: right arm forward
  p.bob = pose == 1 ? 0.4 : -0.2;
  p.roll = 0.07 * (1 - pose);
  const SpriteStyle style = beast_style();
  Model base = build_beast(p);
  base.scale(kBeastScale);
  FrameFile file;
  for (int h = 0; h < kFramesPerFile; ++h) {
    Model m = base;
    m.transform(rot_z(heading_radians(h)));
    file.frames[h] = render_sprite(m, style);
  }
  return file;
}

namespace {

// A blood pool under a dying creature: spreads with `amount` (0..1).
Decal pool_decal(V3 centre, double amount, double size, uint32_t seed, const SpriteStyle& style) {
  return [=](int x, int y) -> uint8_t {
    const double dx = x + 0.5 - style.centre_x - centre.x, dy = y + 0.5 - style.centre_y - centre.y;
    const double a = std::atan2(dy, dx);
    const double r = std::sqrt(dx * dx + dy * dy);
    const double edge = amount * size * (1 + 0.22 * std::sin(a * 3 + seed) + 0.14 * std::sin(a * 7 + seed * 2.1));
    if (r > edge) return 0;
    if (r > edge - 1.2) return uint8_t(beast::kBlood);
    const float n = hash01(x, y, seed) * 0.5f + value_noise(x * 0.5f, y * 0.5f, seed + 1) * 0.5f;
    return uint8_t(beast::kBlood + (n > 0.72f ? 3 : n > 0.45f ? 2 : 1));
  };
}

struct DeathPlan {
  int top;          // highest frame: the first shown
  int heading;      // which way the creature faced
  double spin;      // turns while it falls (radians)
  double roll;      // rolls onto its side (radians)
  bool beheaded;
};

Model dying_beast(const DeathPlan& d, double t, V3& pool_centre) {
  BeastPose p;
  const double hit = smooth(t / 0.25), fall = smooth((t - 0.15) / 0.55);
  p.rear = 0.45 * hit * (1 - fall) - 0.1 * fall;
  p.splay = fall;
  p.dead = smooth((t - 0.5) / 0.4);
  p.roll = d.roll * fall;
  p.bob = -1.5 * fall;
  p.head_on = !d.beheaded;
  Model m = build_beast(p);
  m.transform(rot_z(d.spin * fall));
  pool_centre = {-1, 0, 0};
  if (d.beheaded) {
    // The head flies off forward and to the side, spinning, and lands apart.
    BeastPose hp = p;
    hp.dead = 0.5;
    Model head = beast_head(hp);
    head.ball({6.4, 0, 9.0}, 2.3, kFlesh);  // the cut neck
    const double fly = smooth(t / 0.7);
    head.transform(rot_z(2.6 * fly), V3{6.6, 0, 7.2},
                   V3{5.5 * fly, 6.5 * fly, 6.0 * std::sin(fly * M_PI) - 6.0 * fly});
    m.append(head);
    // The stump spurts.
    for (int i = 0; i < 3; ++i) {
      const double s = smooth((t - 0.1 * i) / 0.5);
      if (s > 0 && s < 1) m.ball({5.5 + 4 * s, -1.5 + 1.5 * i, 6 + 3 * std::sin(s * M_PI)}, 1.1, kBlood);
    }
    m.ball({4.8, 0, 6.6 - 1.5 * fall}, 2.2, kFlesh);  // the neck wound
    pool_centre = {3, 1, 0};
  }
  return m;
}

}  // namespace

FrameFile make_morvek_deaths() {
  const DeathPlan plans[3] = {
      {31, 0, 0.0, 0.0, false},     // struck down: rears, then sprawls flat
      {23, 12, 2.2, 1.35, false},   // spun round and thrown on its side
      {15, 22, -0.6, 0.25, true},   // the head struck off
  };
  const SpriteStyle style = beast_style(false);
  FrameFile file;
  for (const DeathPlan& d : plans)
    for (int k = 0; k < 8; ++k) {
      const double t = k / 7.0;
      V3 pool_centre;
      Model m = dying_beast(d, t, pool_centre);
      m.scale(kBeastScale);
      pool_centre = pool_centre * kBeastScale;
      const M3 turn = rot_z(heading_radians(d.heading));
      m.transform(turn);
      const double amount = smooth((t - 0.25) / 0.75);
      const Decal pool = pool_decal(turn * pool_centre, amount, d.beheaded ? 15 : 13.5, uint32_t(d.top), style);
      Decal decal = pool;
      if (d.beheaded) {
        // A smear of blood from the neck to where the head rolled.
        const double fly = smooth(t / 0.7);
        const V3 a = turn * (V3{6, 0, 0} * kBeastScale), b = turn * (V3{9.2 + 5.5 * fly, 6.5 * fly, 0} * kBeastScale);
        decal = [=](int x, int y) -> uint8_t {
          if (uint8_t v = pool(x, y)) return v;
          const double px = x + 0.5 - style.centre_x, py = y + 0.5 - style.centre_y;
          const double dx = b.x - a.x, dy = b.y - a.y;
          const double u = std::clamp(((px - a.x) * dx + (py - a.y) * dy) / std::max(1e-9, dx * dx + dy * dy), 0.0, 1.0);
          const double ex = px - (a.x + u * dx), ey = py - (a.y + u * dy);
          const double width = 2.2 * fly * (1 - 0.5 * u) * (0.8 + 0.4 * hash01(x, y, 9));
          return ex * ex + ey * ey < width * width ? uint8_t(beast::kBlood + 1 + (hash01(x, y, 10) > 0.7f)) : uint8_t(0);
        };
      }
      file.frames[d.top - k] = render_sprite(m, style, decal);
    }
  return file;
}

namespace {

Model chunk_model(int kind) {
  Model m;
  switch (kind) {
    case 0: {  // an arm torn off at the elbow, claws and all
      m.limb({-6, 0, 0}, {3, 0.5, 0}, 1.8, kSkin);
      add_claws(m, {4, 0.5, 0}, {1, 0, 0}, {0, 1, 0}, 3.4);
      m.ball({-6.5, 0, 0}, 2.1, kFlesh);
      m.ball({-7.6, 0, 0.3}, 1.0, kBone);
      m.ball({-5.8, 0.8, 0.8}, 1.0, kBlood);
      break;
    }
    case 1: {  // a head
      BeastPose p;
      p.dead = 1;
      m = beast_head(p);
      m.transform(M3{}, {}, V3{-8, 0, -9});
      m.ball({-2.6, 0, 0}, 2.4, kFlesh);
      m.ball({-3.2, 0.8, 0.6}, 1.2, kBlood);
      break;
    }
    case 2: {  // a piece of ribcage
      for (int i = 0; i < 3; ++i) {
        const double f = -3 + 3 * i;
        m.limb({f, -4, 0}, {f + 0.8, -0.5, 1.6}, 0.7, kBone).thin = true;
        m.limb({f + 0.8, -0.5, 1.6}, {f + 0.2, 3.5, 0.6}, 0.7, kBone).thin = true;
      }
      m.ellipsoid({0, 0, 0}, {1, 0, 0}, {0, 1, 0}, 4.6, 3.0, 1.2, kFlesh);
      m.ellipsoid({-0.5, -3, 0.2}, {1, 0, 0}, {0, 1, 0}, 4, 1.6, 1.0, kSkin);
      m.ball({1, 1.5, 0.6}, 1.2, kBlood);
      break;
    }
    default: {  // a lump of gore
      const V3 blobs[6] = {{0, 0, 0}, {2.2, 1, 0.5}, {-2, 1.5, 0}, {0.5, -2.2, 0.4}, {-1.5, -1.4, 0.9}, {2, -1.2, -0.5}};
      const double r[6] = {2.8, 1.9, 2.0, 1.7, 1.4, 1.5};
      const int mat[6] = {kFlesh, kBlood, kGore, kFlesh, kBlood, kSkin};
      for (int i = 0; i < 6; ++i) m.ball(blobs[i], r[i], mat[i]);
      break;
    }
  }
  return m;
}

}  // namespace

FrameFile make_chunks() {
  SpriteStyle style = beast_style(false);
  FrameFile file;
  for (int kind = 0; kind < 4; ++kind) {
    Model base = chunk_model(kind);
    base.scale(1.35);
    const V3 axis = normalize(V3{0.4 + 0.3 * kind, 1.0 - 0.2 * kind, 0.5});
    for (int f = 0; f < 8; ++f) {
      Model m = base;
      m.transform(rot_axis(axis, f * M_PI / 4) * rot_z(kind * 1.1));
      m.transform(M3{}, {}, V3{0, 0, 5});
      file.frames[8 * kind + f] = render_sprite(m, style);
    }
  }
  return file;
}

}  // namespace art

#include "art/figures.h"

namespace art {

Model beast_model(double swing, double rear, bool dead) {
  BeastPose p;
  p.dead = dead ? 1 : 0;
  p.swing = swing;
  p.rear = rear;
  return build_beast(p);
}

Col beast_colour(int material, float light) {
  static const Palette pal = [] {
    Palette p{};
    put_beast_colours(p);
    return p;
  }();
  static const int first[] = {beast::kSkin, beast::kHide, beast::kBone, beast::kEye, beast::kBlood, beast::kFlesh, beast::kGore};
  static const int count[] = {beast::kSkinN, beast::kHideN, beast::kBoneN, 1, beast::kBloodN, beast::kFleshN, beast::kGoreN};
  std::vector<Col> stops;
  for (int i = 0; i < count[material]; ++i) stops.push_back(to_col(pal[first[material] + i]));
  if (stops.size() == 1) return stops[0];
  return gradient(stops, light);
}

}  // namespace art
