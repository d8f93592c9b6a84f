// A true-colour drawing surface for the full-screen pictures, and its
// reduction to palette indices: the pictures are painted in float colour,
// then a palette is fitted to them (median cut, refined) and the pixels are
// mapped to it with a light ordered dither, as pictures of the period were.
#pragma once

#include <functional>
#include <vector>

#include "art/color.h"
#include "art/image.h"

namespace art {

struct Canvas {
  int width = 0, height = 0;
  std::vector<Col> px;

  Canvas(int w, int h, Col fill = {}) : width(w), height(h), px(size_t(w) * h, fill) {}
  Col& at(int x, int y) { return px[size_t(y) * width + x]; }
  const Col& at(int x, int y) const { return px[size_t(y) * width + x]; }
  bool inside(int x, int y) const { return x >= 0 && y >= 0 && x < width && y < height; }
  // Mixes `c` into pixel (x, y) with weight `a` (0..1); outside is ignored.
  void blend(int x, int y, Col c, float a) {
    if (inside(x, y) && a > 0) at(x, y) = mix(at(x, y), c, std::min(a, 1.f));
  }
  // Calls f(x, y, colour&) for every pixel.
  void each(const std::function<void(int, int, Col&)>& f) {
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) f(x, y, at(x, y));
  }
};

// Fits `count` colours to the canvas (entries first .. first + count - 1 of
// `pal`) and returns the picture mapped to them. Pixels for which `keep`
// returns a palette index (>= 0) take that index instead and are left out of
// the fit (text in a reserved colour, slider cells).
Indexed quantize(const Canvas& canvas, Palette& pal, int first, int count, float dither,
                 const std::function<int(int, int)>& keep = nullptr);

}  // namespace art
