// The axeman: a burly figure in a fur mantle and leather, bare-armed, with a
// long-handled axe. He is posed by where the axe is; the hands sit on its
// handle and the arms reach them from the shoulders.
#include <cmath>

#include "art/makers.h"
#include "art/noise.h"
#include "art/palettes.h"
#include "art/sprite.h"

namespace art {

namespace {

enum { kSkin, kHair, kLeather, kFur, kMetal, kWood, kBlood };

SpriteStyle man_style() {
  SpriteStyle s;
  s.materials = {
      {ramp_of(hero::kSkin, hero::kSkinN), 0.1f, 0.04f},
      {ramp_of(hero::kHair, hero::kHairN), 0.f, 0.10f},
      {ramp_of(hero::kLeather, hero::kLeatherN), 0.f, 0.06f},
      {ramp_of(hero::kFur, hero::kFurN), 0.f, 0.16f},
      {ramp_of(hero::kMetal, hero::kMetalN), 0.35f, 0.02f},
      {ramp_of(hero::kWood, hero::kWoodN), 0.f, 0.05f},
      {ramp_of(hero::kBlood, hero::kBloodN), 0.4f, 0.08f},
  };
  s.outline = hero::kOutline;
  return s;
}

// Body coordinates: x forward, y toward his right hand, z up.
struct ManPose {
  double twist = 0;       // upper body turned toward his right (radians)
  double lean = 0;        // upper body bent forward (radians)
  double side_lean = 0;   // upper body bent toward his right (radians)
  V3 butt, head;          // the axe: end of the handle and the axe head
  V3 edge{0, 1, 0};       // which way the blade's edge points (a hint)
  bool holding = true;    // hands on the handle
  V3 free_hand_r{3, 9, 13}, free_hand_l{3, -9, 13};
  double stride = 0;      // right foot forward (+) or back (-), pixels
  double hip = 8;         // height of the hips: the length of his legs
  double spread = 0;      // feet apart, pixels
};

void add_axe(Model& m, V3 butt, V3 head, V3 edge_hint) {
  const V3 u = normalize(head - butt);
  V3 e = edge_hint - u * dot(edge_hint, u);
  e = normalize(e);
  m.limb(butt, head, 0.85, kWood).thin = true;
  // Blade: a flat half-disc on the edge side of the handle, a small poll
  // behind it.
  Part& blade = m.ellipsoid(head + e * 1.4, e, u, 4.6, 4.0, 0.8, kMetal);
  blade.thin = true;
  m.cut_last(head - e * 0.2, e * -1.0);
  m.ellipsoid(head - e * 0.6, e, u, 1.6, 1.5, 1.2, kMetal).tone = -0.15f;
}

// Elbow position for a two-bone arm reaching from shoulder to hand, bending
// outward (`pole`).
V3 elbow_for(V3 shoulder, V3 hand, V3 pole, double upper, double fore) {
  V3 d = hand - shoulder;
  double len = std::min(length(d), upper + fore - 0.01);
  const V3 dir = normalize(d);
  const double along = (upper * upper - fore * fore + len * len) / (2 * len);
  const double out = std::sqrt(std::max(0.0, upper * upper - along * along));
  const V3 p = normalize(pole - dir * dot(pole, dir));
  return shoulder + dir * along + p * out;
}

void add_arm(Model& m, V3 shoulder, V3 hand, V3 pole) {
  const double upper = 6.5, fore = 6.5;
  const V3 dir = normalize(hand - shoulder);
  if (length(hand - shoulder) > upper + fore) hand = shoulder + dir * (upper + fore - 0.01);
  const V3 elbow = elbow_for(shoulder, hand, pole, upper, fore);
  m.limb(shoulder, elbow, 2.6, kSkin);
  m.limb(elbow, hand, 2.1, kSkin);
  m.limb(lerp(elbow, hand, 0.35), lerp(elbow, hand, 0.8), 2.25, kLeather);  // bracer
  m.ball(hand, 1.9, kSkin);
}

Model build_man(const ManPose& p) {
  Model legs, upper;
  // Legs and boots, mostly under the body.
  for (int side = -1; side <= 1; side += 2) {
    const double step = p.stride * side;
    const V3 hip{0, 3.4 * side, p.hip}, foot{1.5 + step, (4.0 + p.spread) * side, 1.3};
    legs.limb(hip, foot + V3{0, 0, 1}, 2.6, kFur).tone = -0.2f;  // breeches
    legs.limb(foot + V3{-1.4, 0, 0}, foot + V3{3.0, 0, -0.2}, 1.7, kLeather).tone = -0.05f;
  }
  // Upper body, posed about the hips: a broad trunk in a leather jerkin,
  // bare chest and huge shoulders, a fur collar across the back.
  upper.ellipsoid({0, 0, 12}, {1, 0, 0}, {0, 1, 0}, 5.0, 8.4, 6.5, kLeather);
  upper.ellipsoid({1.4, 0, 14.2}, {1, 0, 0}, {0, 1, 0}, 4.0, 6.4, 4.6, kLeather).tone = 0.08f;
  upper.ellipsoid({-1.8, 0, 17.0}, {1, 0.0, 0}, {0, 1, 0}, 3.6, 8.0, 2.4, kFur);
  upper.cut_last({0.4, 0, 0}, {1, 0, 0});
  for (int side = -1; side <= 1; side += 2) {
    upper.ball({0.2, 8.0 * side, 16.2}, 3.3, kSkin);
    // Iron plates over the shoulders.
    upper.ellipsoid({0.0, 7.6 * side, 17.6}, {1, 0, 0}, {0, 1, -0.35 * side}, 3.7, 3.6, 2.0, kMetal).tone = -0.05f;
  }
  upper.ellipsoid({-0.3, 0, 11.0}, {1, 0, 0}, {0, 1, 0}, 5.2, 8.6, 1.0, kLeather).tone = -0.2f;  // belt
  // Head: dark hair over the crown and back, the brow and nose forward,
  // a braided red beard.
  upper.ball({1.3, 0, 20.6}, 3.3, kSkin);
  upper.ellipsoid({0.3, 0, 21.3}, {1, 0, 0}, {0, 1, 0}, 3.4, 3.4, 2.9, kHair);
  upper.cut_last({1.9, 0, 21.0}, {1, 0, -0.9});
  upper.limb({-2.4, 0, 21.0}, {-4.6, 0, 18.5}, 1.1, kHair);
  upper.ellipsoid({4.0, 0, 18.8}, {1, 0, -0.6}, {0, 1, 0}, 2.2, 2.5, 1.7, kHair).tone = 0.1f;
  upper.ball({4.3, 0, 20.8}, 0.8, kSkin);

  const M3 bend = rot_z(p.twist) * rot_x(p.side_lean) * rot_y(p.lean);
  const V3 hip{0, 0, p.hip}, raise{0, 0, p.hip - 8};
  upper.transform(M3{}, {}, raise);
  upper.transform(bend, hip);

  const V3 shoulder_r = bend * (V3{0.2, 8.0, 16.2} + raise - hip) + hip;
  const V3 shoulder_l = bend * (V3{0.2, -8.0, 16.2} + raise - hip) + hip;
  Model man = legs;
  man.append(upper);
  if (p.holding) {
    const V3 u = p.head - p.butt;
    const V3 lower = p.butt + u * 0.1, higher = p.butt + u * 0.4;
    add_arm(man, shoulder_l, lower, V3{-0.3, -1, -0.6});
    add_arm(man, shoulder_r, higher, V3{-0.3, 1, -0.6});
    add_axe(man, p.butt, p.head, p.edge);
  } else {
    add_arm(man, shoulder_l, p.free_hand_l, V3{-0.5, -1, -0.2});
    add_arm(man, shoulder_r, p.free_hand_r, V3{-0.5, 1, -0.2});
  }
  return man;
}

ManPose swing_pose(int pose) {
  ManPose p;
  switch (pose) {
    case 0:  // ready: the axe across the body, head up and forward right
      p.butt = {5.5, -7, 10};
      p.head = {13, 5.5, 17};
      p.edge = {1, 0.3, 0};
      break;
    case 1:  // raised over the right shoulder
      p.twist = 0.45;
      p.lean = -0.12;
      p.butt = {6, 4, 19};
      p.head = {-8, 10.5, 24};
      p.edge = {-0.2, 1, 0};
      p.stride = -1.2;
      break;
    case 2:  // half way: swept round to his right front
      p.twist = 0.15;
      p.lean = 0.15;
      p.butt = {7, 2, 15};
      p.head = {13.5, 11, 17};
      p.edge = {1, -0.6, 0};
      p.stride = 0.5;
      break;
    default:  // struck down in front of him
      p.twist = -0.2;
      p.lean = 0.4;
      p.butt = {7, 0.5, 12};
      p.head = {15, -0.5, 3};
      p.edge = {0.3, -1, 0.3};
      p.stride = 1.6;
      break;
  }
  return p;
}

}  // namespace

// The man is modelled a little small and drawn larger, so that he fills
// his frame with the axe struck down at arm's length still inside it.
constexpr double kManScale = 1.1;

double heading_radians(int h) { return (h + 8) * 11.25 * M_PI / 180.0; }

FrameFile make_man(int pose) {
  const SpriteStyle style = man_style();
  Model base = build_man(swing_pose(pose));
  base.scale(kManScale);
  FrameFile file;
  for (int h = 0; h < kFramesPerFile; ++h) {
    Model m = base;
    m.transform(rot_z(heading_radians(h)));
    file.frames[h] = render_sprite(m, style);
  }
  return file;
}

namespace {

double smooth(double t) {
  t = std::clamp(t, 0.0, 1.0);
  return t * t * (3 - 2 * t);
}

// The man lying face down, head toward +x, arms flung out: drawn as its
// own model, since the standing figure's proportions are made for being
// seen upright from above.
Model lying_man(double twitch) {
  Model m;
  for (int side = -1; side <= 1; side += 2) {
    m.limb({-5.5, 2.8 * side, 2.2}, {-12, 5.2 * side, 1.8}, 2.5, kFur).tone = -0.2f;         // thigh
    m.limb({-12.5, 5.4 * side, 1.8}, {-16, 6.2 * side, 2.4}, 1.8, kLeather).tone = -0.05f;   // boot
    m.ball({4.4, 7.0 * side, 3.6}, 2.9, kSkin);                                            // shoulder
    const V3 elbow{8.0, 11.2 * side, 2.3};
    const V3 hand = side > 0 ? V3{12.0 + 1.2 * twitch, 9.5 - 0.8 * twitch, 1.6 + 1.5 * twitch} : V3{11.2, -10.6, 1.5};
    m.limb({4.6, 7.4 * side, 3.2}, elbow, 2.3, kSkin);
    m.limb(elbow, hand, 2.0, kSkin);
    m.limb(lerp(elbow, hand, 0.3), lerp(elbow, hand, 0.8), 2.15, kLeather);
    m.ball(hand, 1.8, kSkin);
  }
  m.ellipsoid({-5.2, 0, 2.6}, {1, 0, 0}, {0, 1, 0}, 3.2, 5.6, 2.4, kLeather).tone = -0.2f;  // hips, belt
  m.ellipsoid({0, 0, 3.2}, {1, 0, 0}, {0, 1, 0}, 6.2, 6.6, 3.0, kLeather);                  // back
  m.ellipsoid({4.0, 0, 4.4}, {1, 0, 0}, {0, 1, 0}, 2.6, 7.4, 2.0, kFur);                    // collar
  m.ball({9.4, 0, 3.6}, 3.1, kHair);                                                     // head
  m.limb({7.0, 0.4, 5.4}, {4.0, 1.6, 5.0}, 1.0, kHair);                                  // braid
  return m;
}

// Stage of the death at t (0 = the fatal bite, 1 = still in his blood), in
// body coordinates; `pool` (0..1) is how far his blood has spread and
// `pool_at` where it spreads from.
Model dying_man(double t, double& pool, V3& pool_at) {
  ManPose p;
  p.holding = false;
  p.hip = 10;
  const double strike = smooth(t / 0.12), stagger = smooth((t - 0.08) / 0.3), fall = smooth((t - 0.34) / 0.32);
  const double twitch = std::max(0.0, std::sin((t - 0.72) / 0.12 * M_PI)) * (t > 0.72 && t < 0.84);
  p.lean = -0.35 * strike * (1 - stagger) + 0.3 * stagger + 0.15 * std::sin(stagger * M_PI * 2) * (1 - fall);
  p.side_lean = 0.28 * std::sin(stagger * M_PI * 1.5) * (1 - fall);
  p.twist = 0.35 * strike - 0.55 * stagger * (1 - fall);
  // Arms flung wide by the blow, groping as he staggers, sprawled when down.
  const V3 wide_r{-1, 12, 19}, wide_l{0, -12, 17}, grope_r{8, 5, 13}, grope_l{7, -6, 11};
  const V3 sprawl_r{4, 9.5, 22 + 2 * twitch}, sprawl_l{2, -10, 21};
  p.free_hand_r = lerp(lerp(lerp(V3{7, 6, 14}, wide_r, strike), grope_r, stagger), sprawl_r, fall);
  p.free_hand_l = lerp(lerp(lerp(V3{6, -6, 11}, wide_l, strike), grope_l, stagger), sprawl_l, fall);
  p.stride = 1.8 * std::sin(stagger * M_PI) * (1 - fall);
  p.spread = 3.5 * fall;
  // Staggers a step forward, then pitches onto his face about his toes.
  const double angle = fall * M_PI * 0.5;
  const V3 pivot{3, 0, 0}, move{2.0 * stagger - 16 * fall, 0, 0};
  Model m;
  if (fall < 0.8) {
    m = build_man(p);
    m.transform(rot_y(angle), pivot, move);
  } else {
    m = lying_man(twitch);
    m.transform(M3{}, {}, V3{2 + 3 * (1 - fall), 0, 0});
  }
  // Blood bursts from his chest at the blow.
  const double burst = smooth(t / 0.3);
  if (burst > 0 && burst < 1)
    for (int i = 0; i < 6; ++i) {
      const double a = -0.9 + 0.36 * i, speed = 7 + 3 * (i % 3);
      const V3 from{3 + 2.0 * stagger, 0, 15};
      const double d = speed * burst;
      m.ball(from + V3{std::cos(a) * d, std::sin(a) * d, 6 * burst - 14 * burst * burst}, 1.3 - 0.1 * i, kBlood);
    }
  // The axe, knocked out of his hands, tumbles to lie at his side.
  const double drop = smooth(t / 0.25);
  Model axe;
  const V3 butt0{5.5, -7, 10}, head0{13, 5.5, 17};
  const V3 butt1{-13, 6.5, 0.9}, head1{-2, 9.5, 0.9};
  add_axe(axe, lerp(butt0, butt1, drop) + V3{0, 0, 4 * std::sin(drop * M_PI)},
          lerp(head0, head1, drop) + V3{0, 0, 7 * std::sin(drop * M_PI)}, lerp(V3{1, 0.3, 0}, V3{0, 1, 0}, drop));
  m.append(axe);
  pool = smooth((t - 0.55) / 0.45);
  pool_at = V3{5, 1, 0};
  return m;
}

}  // namespace

FrameFile make_man_death() {
  const SpriteStyle style = man_style();
  FrameFile file;
  const M3 turn = rot_z(heading_radians(1));  // he falls forward, down the screen
  for (int f = 1; f < kFramesPerFile; ++f) {
    const double t = double(kFramesPerFile - 1 - f) / double(kFramesPerFile - 2);
    double pool = 0;
    V3 at;
    Model m = dying_man(t, pool, at);
    m.scale(kManScale);
    at = at * kManScale;
    m.transform(turn);
    const V3 c = turn * at;
    // His blood spreads from under his chest, darker at its rim.
    const Decal decal = [&](int x, int y) -> uint8_t {
      const double dx = x + 0.5 - style.centre_x - c.x, dy = y + 0.5 - style.centre_y - c.y;
      const double a = std::atan2(dy, dx);
      const double radius = pool * (16.5 + 2.2 * std::sin(a * 5 + 1.3) + 1.5 * std::sin(a * 3));
      const double r = std::sqrt(dx * dx + dy * dy);
      if (r > radius) return 0;
      if (r > radius - 1.3) return uint8_t(hero::kBlood);
      const float n = hash01(x, y, 5) * 0.5f + value_noise(x * 0.5f, y * 0.5f, 6) * 0.5f;
      return uint8_t(hero::kBlood + (n > 0.72f ? 3 : n > 0.45f ? 2 : 1));
    };
    file.frames[f] = render_sprite(m, style, decal);
  }
  // Frame 0 is never shown; it repeats the last one.
  file.frames[0] = file.frames[1];
  return file;
}

}  // namespace art
