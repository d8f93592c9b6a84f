// Solid models for the sprites: every part is an ellipsoid, optionally cut
// by planes, so that a figure can be posed, turned to any heading, tilted as
// it falls, and drawn from above at any angle from the same description.
// Coordinates are pixels; z is the height above the ground.
#pragma once

#include <cmath>
#include <vector>

namespace art {

struct V3 {
  double x = 0, y = 0, z = 0;
};
inline V3 operator+(V3 a, V3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline V3 operator-(V3 a, V3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline V3 operator*(V3 a, double k) { return {a.x * k, a.y * k, a.z * k}; }
inline double dot(V3 a, V3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline V3 cross(V3 a, V3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
inline double length(V3 a) { return std::sqrt(dot(a, a)); }
inline V3 normalize(V3 a) {
  const double l = length(a);
  return l > 1e-12 ? a * (1.0 / l) : V3{0, 0, 1};
}
inline V3 lerp(V3 a, V3 b, double t) { return a + (b - a) * t; }

// A rotation as three columns: the images of the x, y and z axes.
struct M3 {
  V3 cx{1, 0, 0}, cy{0, 1, 0}, cz{0, 0, 1};
  V3 operator*(V3 v) const { return cx * v.x + cy * v.y + cz * v.z; }
  M3 operator*(const M3& o) const { return {(*this) * o.cx, (*this) * o.cy, (*this) * o.cz}; }
};
M3 rot_z(double rad);  // turns x toward y
M3 rot_y(double rad);  // turns z toward x
M3 rot_x(double rad);  // turns y toward z
M3 rot_axis(V3 axis, double rad);

// Keeps the points p with dot(n, p) <= d.
struct Plane {
  V3 n;
  double d = 0;
};

struct Part {
  V3 centre;
  V3 axis[3];      // orthonormal
  double radius[3];
  int material = 0;
  float tone = 0;  // added to the lit brightness (darker or lighter parts)
  bool thin = false;  // drawn even where it covers little of a pixel
  float stripes = 0;  // dark bands across the first axis, this many per pixel (hide markings)
  std::vector<Plane> cuts;
};

struct Model {
  std::vector<Part> parts;

  Part& ball(V3 c, double r, int material);
  Part& ellipsoid(V3 c, V3 a0, V3 a1, double r0, double r1, double r2, int material);
  // A limb from a to b of radius r (a little longer than the segment, so
  // that joints overlap).
  Part& limb(V3 a, V3 b, double r, int material);
  // Cuts the last part with the plane through p whose outside is along n.
  void cut_last(V3 p, V3 n);
  void append(const Model& other);
  // Rotates every part about `pivot`, then moves it by `move`.
  void transform(const M3& r, V3 pivot = {}, V3 move = {});
  // Scales every part about the origin.
  void scale(double k);
};

}  // namespace art
