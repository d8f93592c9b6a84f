// Turning a shown frame into true colour: every pixel looked up in the DAC,
// the 6-bit components widened to 8 bits (v * 4 + v / 16, so 63 gives 255).
// Used by the hosts to show frames and to write them as PNG.
#pragma once

#include <cstdint>

#include "pc/display.h"

namespace pc {

// 256 entries of 0xFFRRGGBB from the DAC. Text mode frames are black.
void frame_palette(const Frame& frame, uint32_t argb[256]);
// The 320x200 frame as 0xFFRRGGBB pixels, rows of `pitch` pixels.
void frame_to_argb(const Frame& frame, uint32_t* out, int pitch);
// The frame as an 8-bit RGB PNG file. False (and errno set) when the file
// cannot be written.
bool write_frame_png(const char* path, const Frame& frame);

}  // namespace pc
