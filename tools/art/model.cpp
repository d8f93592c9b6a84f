/*
 * Builds and edits models made of ellipsoid parts. The rotation helpers return M3 matrices whose
 * columns are the images of the x, y and z axes. Each builder appends a part with a right-handed
 * orthonormal frame and returns a reference to it for further tweaks. transform and scale then
 * move every part at once and keep each part's cut planes attached to it.
 */
#include "art/model.h"

namespace art {

M3 rot_z(double a) { return {{std::cos(a), std::sin(a), 0}, {-std::sin(a), std::cos(a), 0}, {0, 0, 1}}; }
M3 rot_y(double a) { return {{std::cos(a), 0, -std::sin(a)}, {0, 1, 0}, {std::sin(a), 0, std::cos(a)}}; }
M3 rot_x(double a) { return {{1, 0, 0}, {0, std::cos(a), std::sin(a)}, {0, -std::sin(a), std::cos(a)}}; }

// Applies Rodrigues' formula to each basis vector to get the three columns. A near-zero axis
// normalizes to z.
M3 rot_axis(V3 k, double a) {
  k = normalize(k);
  const double c = std::cos(a), s = std::sin(a);
  auto col = [&](V3 v) { return v * c + cross(k, v) * s + k * (dot(k, v) * (1 - c)); };
  return {col({1, 0, 0}), col({0, 1, 0}), col({0, 0, 1})};
}

Part& Model::ball(V3 c, double r, int material) {
  return ellipsoid(c, {1, 0, 0}, {0, 1, 0}, r, r, r, material);
}

Part& Model::ellipsoid(V3 c, V3 a0, V3 a1, double r0, double r1, double r2, int material) {
  Part p;
  p.centre = c;
  p.axis[0] = normalize(a0);
  // Make the second axis exactly perpendicular to the first.
  p.axis[1] = normalize(a1 - p.axis[0] * dot(a1, p.axis[0]));
  p.axis[2] = cross(p.axis[0], p.axis[1]);
  p.radius[0] = r0;
  p.radius[1] = r1;
  p.radius[2] = r2;
  p.material = material;
  parts.push_back(p);
  // The reference is valid only until parts grows again, because push_back may reallocate the
  // vector.
  return parts.back();
}

Part& Model::limb(V3 a, V3 b, double r, int material) {
  const V3 d = b - a;
  const double len = length(d);
  // Within about 26 degrees of vertical, cross(d, z) is too short to give a side, so x is used
  // instead.
  V3 side = std::abs(d.z) < 0.9 * len ? cross(d, V3{0, 0, 1}) : V3{1, 0, 0};
  // The long radius overhangs each end by 0.55 r: a segment of length 10 with r 2 gives 5 + 1.1 =
  // 6.1.
  return ellipsoid((a + b) * 0.5, d, side, len * 0.5 + r * 0.55, r, r, material);
}

void Model::cut_last(V3 p, V3 n) {
  n = normalize(n);
  // Needs at least one part. Setting d = n·p puts p on the plane.
  parts.back().cuts.push_back({n, dot(n, p)});
}

void Model::append(const Model& other) { parts.insert(parts.end(), other.parts.begin(), other.parts.end()); }

void Model::transform(const M3& r, V3 pivot, V3 move) {
  for (Part& p : parts) {
    p.centre = r * (p.centre - pivot) + pivot + move;
    for (V3& a : p.axis) a = r * a;
    for (Plane& c : p.cuts) {
      // A point q' = r(q - pivot) + pivot + move is kept when q was.
      const V3 n = r * c.n;
      const V3 shift = pivot + move - r * pivot;
      c.n = n;
      // Since r keeps dot products, n'·q' = n·q + n'·shift, so the kept side stays the same when d
      // grows by n'·shift.
      c.d = c.d + dot(n, shift);
    }
  }
}

void Model::scale(double k) {
  for (Part& p : parts) {
    p.centre = p.centre * k;
    for (double& r : p.radius) r *= k;
    // Axes and normals keep their directions; only the distances scale, including each plane
    // offset.
    for (Plane& c : p.cuts) c.d *= k;
  }
}

}  // namespace art
