// Frame files: 32 frames of 40 by 40 palette indices, frame f at byte
// f * 1600, rows top first; 0 is transparent. No header. The font file holds
// 48 glyphs of 5 by 6 bytes (glyph g at byte g * 30), non-zero = lit.
#pragma once

#include <array>

#include "art/io.h"

namespace art {

constexpr int kFrameSize = 40;
constexpr int kFramesPerFile = 32;
constexpr int kFrameBytes = kFrameSize * kFrameSize;
constexpr int kFrameFileBytes = kFramesPerFile * kFrameBytes;
// The game draws moving objects with their columns 0..37 only; everything we
// draw stays inside them so that a sprite looks the same moving and stamped.
constexpr int kShownColumns = 38;

struct Frame {
  std::array<uint8_t, kFrameBytes> px{};
  uint8_t& at(int x, int y) { return px[y * kFrameSize + x]; }
  uint8_t at(int x, int y) const { return px[y * kFrameSize + x]; }
};

struct FrameFile {
  std::array<Frame, kFramesPerFile> frames{};
  Bytes bytes() const;
  static FrameFile from_bytes(const Bytes& data);  // throws unless 51200 bytes
};

constexpr int kGlyphWidth = 5;
constexpr int kGlyphHeight = 6;
constexpr int kGlyphCount = 48;
constexpr int kFontBytes = kGlyphCount * kGlyphWidth * kGlyphHeight;

}  // namespace art
