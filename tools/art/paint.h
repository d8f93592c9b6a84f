// Painting helpers shared by the full-screen pictures: an overlay of exact
// palette indices (text and the slider, which must keep their colours), the
// font's letters at any size, large chiselled lettering, and shapes.
#pragma once

#include <string>
#include <vector>

#include "art/canvas.h"
#include "art/image.h"
#include "art/model.h"

namespace art {

// Palette indices that override the painted colour; -1 where the picture
// shows through.
struct Overlay {
  int width, height;
  std::vector<int> idx;
  Overlay(int w, int h) : width(w), height(h), idx(size_t(w) * h, -1) {}
  void set(int x, int y, int i) {
    if (x >= 0 && y >= 0 && x < width && y < height) idx[size_t(y) * width + x] = i;
  }
  int get(int x, int y) const { return idx[size_t(y) * width + x]; }
};

// Text in the game's font, `scale` pixels per font pixel, with a one-pixel
// dark shadow in palette index `shadow` (or none if -1).
void overlay_text(Overlay& o, const std::string& text, int x, int y, int index, int shadow, int scale = 1);
int text_width(const std::string& text, int scale = 1);

struct LetterStyle {
  float height = 40;        // cap height in pixels
  float stroke = 5;         // half width of a stroke in pixels
  Col top, bottom;          // fill, top to bottom
  Col edge{0.02f, 0.01f, 0.01f};
  float erosion = 1.2f;     // ragged edges, pixels
  float drip = 0;           // blood running down from the strokes
  Col drip_colour{0.45f, 0.02f, 0.02f};
  uint32_t seed = 1;
};

// Large lettering (capital letters and spaces) centred on x, top at y.
void paint_lettering(Canvas& c, const std::string& text, float cx, float top, const LetterStyle& s);

// Soft-edged shapes.
void fill_disc(Canvas& c, float x, float y, float r, Col col, float alpha = 1);
void fill_ellipse(Canvas& c, float x, float y, float rx, float ry, Col col, float alpha = 1);
// Darkens toward the corners.
void vignette(Canvas& c, float strength);

}  // namespace art
