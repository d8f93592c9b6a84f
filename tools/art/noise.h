// Deterministic value noise for textures: the same seed gives the same
// picture on every machine, so the generated files never change by chance.
#pragma once

#include <cmath>
#include <cstdint>

namespace art {

inline uint32_t hash3(int x, int y, uint32_t seed) {
  uint32_t h = uint32_t(x) * 0x8da6b343u ^ uint32_t(y) * 0xd8163841u ^ seed * 0xcb1ab31fu;
  h ^= h >> 13;
  h *= 0x5bd1e995u;
  h ^= h >> 15;
  return h;
}

// Uniform 0..1 for a lattice point.
inline float hash01(int x, int y, uint32_t seed) { return float(hash3(x, y, seed) & 0xFFFFFF) / float(0x1000000); }

// Smooth value noise, 0..1, one lattice cell per unit.
inline float value_noise(float x, float y, uint32_t seed) {
  const float fx = std::floor(x), fy = std::floor(y);
  const int ix = int(fx), iy = int(fy);
  float tx = x - fx, ty = y - fy;
  tx = tx * tx * (3 - 2 * tx);
  ty = ty * ty * (3 - 2 * ty);
  const float a = hash01(ix, iy, seed), b = hash01(ix + 1, iy, seed);
  const float c = hash01(ix, iy + 1, seed), d = hash01(ix + 1, iy + 1, seed);
  return (a + (b - a) * tx) + ((c + (d - c) * tx) - (a + (b - a) * tx)) * ty;
}

// Fractal sum of `octaves` noises, each of half the size and weight, 0..1.
inline float fbm(float x, float y, int octaves, uint32_t seed) {
  float sum = 0, weight = 0, amp = 1;
  for (int o = 0; o < octaves; ++o) {
    sum += amp * value_noise(x, y, seed + uint32_t(o) * 1013u);
    weight += amp;
    amp *= 0.5f;
    x *= 2.03f;
    y *= 2.03f;
  }
  return sum / weight;
}

}  // namespace art
