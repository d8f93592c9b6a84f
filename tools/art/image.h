// Image types of the content generator: 8-bit palette pictures as the game
// reads them, and the 256-entry palette with 8-bit components that the
// picture and palette files carry.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace art {

struct Rgb {
  uint8_t r = 0, g = 0, b = 0;
  bool operator==(const Rgb&) const = default;
};

using Palette = std::array<Rgb, 256>;

// A picture of palette indices, rows top first, left pixel first.
struct Indexed {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> pixels;

  Indexed() = default;
  Indexed(int w, int h, uint8_t fill = 0) : width(w), height(h), pixels(size_t(w) * h, fill) {}
  uint8_t& at(int x, int y) { return pixels[size_t(y) * width + x]; }
  uint8_t at(int x, int y) const { return pixels[size_t(y) * width + x]; }
};

// Colour from 6-bit components (the adapter's scale), as the game writes
// its fixed entries; stored in 8 bits so that dividing by 4 gives them back.
constexpr Rgb rgb6(int r, int g, int b) {
  return Rgb{uint8_t(r * 4), uint8_t(g * 4), uint8_t(b * 4)};
}

}  // namespace art
