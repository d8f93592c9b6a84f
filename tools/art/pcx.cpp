/*
 * Writes and reads 8-bit single-plane PCX pictures. encode_pcx builds the 128-byte header,
 * run-length encodes each row on its own with encode_row, then appends the marker 12 and 768
 * palette bytes. decode_pcx checks the header, expands runs into the pixel buffer until it is full
 * or the data before the marker ends, and takes the palette with trailing_palette. Sixteen-bit
 * header fields are little-endian, through put16 and get16.
 */
#include "art/pcx.h"

#include <stdexcept>

namespace art {

namespace {

constexpr size_t kHeader = 128;
constexpr size_t kPalette = 768;
// A run byte is 0xC0 | length, leaving six bits for the length, so 63 is the longest run.
constexpr int kMaxRun = 63;

void put16(Bytes& out, size_t at, int v) {
  out[at] = uint8_t(v & 0xFF);
  out[at + 1] = uint8_t((v >> 8) & 0xFF);
}

int get16(const Bytes& in, size_t at) { return in[at] | (in[at + 1] << 8); }

Bytes header(int width, int height) {
  Bytes h(kHeader, 0);
  h[0] = 10;  // manufacturer
  h[1] = 5;   // version: 256-colour palette at the end
  h[2] = 1;   // run-length encoding
  h[3] = 8;   // bits per pixel
  // The header holds the last x and y, not the size; the first x and y at offsets 4 and 6 stay
  // zero, so the decoder's xmax - xmin + 1 gives the width back.
  put16(h, 8, width - 1);
  put16(h, 10, height - 1);
  put16(h, 12, 72);
  put16(h, 14, 72);
  h[65] = 1;  // one plane
  put16(h, 66, width);
  put16(h, 68, 1);  // palette is colour
  put16(h, 70, width);
  put16(h, 72, height);
  return h;
}

void encode_row(Bytes& out, const uint8_t* row, int width) {
  int x = 0;
  while (x < width) {
    const uint8_t v = row[x];
    // Example: the row 5,5,5,200 gives 0xC3 5, then 0xC1 200, because a lone 200 would otherwise
    // be read as a run byte.
    int run = 1;
    while (x + run < width && run < kMaxRun && row[x + run] == v) ++run;
    // A lone pixel below 192 stands for itself; anything else is a run.
    if (run > 1 || v >= 0xC0) out.push_back(uint8_t(0xC0 | run));
    out.push_back(v);
    x += run;
  }
}

}  // namespace

Bytes encode_pcx(const Indexed& picture, const Palette& palette) {
  if (picture.width <= 0 || picture.height <= 0 || picture.width % 2 != 0 ||
      picture.width > 0xFFFF || picture.height > 0xFFFF)
    throw std::runtime_error("PCX picture needs a positive even width and a positive height");
  // Each row is encoded separately, so no run crosses a row boundary.
  Bytes out = header(picture.width, picture.height);
  for (int y = 0; y < picture.height; ++y)
    encode_row(out, &picture.pixels[size_t(y) * picture.width], picture.width);
  out.push_back(12);
  for (const Rgb& c : palette) {
    out.push_back(c.r);
    out.push_back(c.g);
    out.push_back(c.b);
  }
  return out;
}

Palette trailing_palette(const Bytes& file) {
  if (file.size() < kPalette) throw std::runtime_error("palette file shorter than 768 bytes");
  Palette p;
  const size_t base = file.size() - kPalette;
  for (int i = 0; i < 256; ++i) p[i] = Rgb{file[base + 3 * i], file[base + 3 * i + 1], file[base + 3 * i + 2]};
  return p;
}

void decode_pcx(const Bytes& file, Indexed& picture, Palette& palette) {
  if (file.size() < kHeader + kPalette + 1 || file[0] != 10 || file[3] != 8 || file[65] != 1)
    throw std::runtime_error("not an 8-bit single-plane PCX picture");
  const int width = get16(file, 8) - get16(file, 4) + 1;
  const int height = get16(file, 10) - get16(file, 6) + 1;
  if (width <= 0 || height <= 0 || get16(file, 66) != width)
    throw std::runtime_error("PCX picture with an unexpected size or line length");
  picture = Indexed(width, height);
  const size_t count = picture.pixels.size();
  // end is the position of the marker byte just before the palette; the pixel data must stop
  // before it.
  const size_t end = file.size() - kPalette - 1;
  size_t i = 0;
  size_t at = kHeader;
  while (i < count && at < end) {
    uint8_t b = file[at++];
    int run = 1;
    if (b >= 0xC0) {
      // A run byte in the last data position has no value after it, so decoding stops and the
      // count check below throws.
      if (at >= end) break;
      run = b & 0x3F;
      b = file[at++];
    }
    // A run longer than the pixels left is cut at count; a run byte of exactly 0xC0 writes
    // nothing.
    for (int k = 0; k < run && i < count; ++k) picture.pixels[i++] = b;
  }
  if (i != count) throw std::runtime_error("PCX pixel data ends early");
  if (file[end] != 12) throw std::runtime_error("PCX palette marker missing");
  palette = trailing_palette(file);
}

}  // namespace art
