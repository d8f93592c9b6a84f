// Colour arithmetic for drawing: linear float colours 0..1, gradients, and
// the palette ramps that the sprites and pictures are shaded with.
#pragma once

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <vector>

#include "art/image.h"

namespace art {

struct Col {
  float r = 0, g = 0, b = 0;
};

inline Col operator+(Col a, Col b) { return {a.r + b.r, a.g + b.g, a.b + b.b}; }
inline Col operator-(Col a, Col b) { return {a.r - b.r, a.g - b.g, a.b - b.b}; }
inline Col operator*(Col a, float k) { return {a.r * k, a.g * k, a.b * k}; }
inline Col operator*(Col a, Col b) { return {a.r * b.r, a.g * b.g, a.b * b.b}; }
inline Col mix(Col a, Col b, float t) { return a + (b - a) * t; }
inline Col hex(unsigned v) {
  return {float((v >> 16) & 255) / 255.f, float((v >> 8) & 255) / 255.f, float(v & 255) / 255.f};
}
inline float luma(Col c) { return 0.3f * c.r + 0.59f * c.g + 0.11f * c.b; }

inline Rgb to_rgb(Col c) {
  auto q = [](float v) { return uint8_t(std::lround(std::clamp(v, 0.f, 1.f) * 255.f)); };
  return Rgb{q(c.r), q(c.g), q(c.b)};
}
inline Col to_col(Rgb c) { return {c.r / 255.f, c.g / 255.f, c.b / 255.f}; }

// Colour at t (0..1) along evenly spaced stops.
inline Col gradient(const std::vector<Col>& stops, float t) {
  t = std::clamp(t, 0.f, 1.f) * float(stops.size() - 1);
  const size_t i = std::min(size_t(t), stops.size() - 2);
  return mix(stops[i], stops[i + 1], t - float(i));
}

// Fills entries first .. first + count - 1 with a gradient through `stops`.
inline void put_ramp(Palette& pal, int first, int count, std::initializer_list<unsigned> stops) {
  std::vector<Col> s;
  for (unsigned v : stops) s.push_back(hex(v));
  for (int i = 0; i < count; ++i) pal[first + i] = to_rgb(gradient(s, count == 1 ? 0.f : float(i) / float(count - 1)));
}

}  // namespace art
