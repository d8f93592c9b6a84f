// PCX pictures: 8-bit, one plane, run-length encoded, bytes per line equal
// to the width, followed by the marker byte 12 and a 768-byte palette of
// 8-bit components. Runs never cross a row, as other PCX readers expect.
#pragma once

#include <string>

#include "art/image.h"
#include "art/io.h"

namespace art {

// The whole file. The width must be even (PCX lines are of even length, and
// the game decodes the pixel data as one stream with no padding).
Bytes encode_pcx(const Indexed& picture, const Palette& palette);

// Reads back what encode_pcx writes: the size from the header, the pixels
// from the run-length data, the palette from the last 768 bytes. Throws
// std::runtime_error for a file that is not such a picture.
void decode_pcx(const Bytes& file, Indexed& picture, Palette& palette);

// The palette of any file whose last 768 bytes are one (as the game reads
// the palette files); throws when the file is shorter than that.
Palette trailing_palette(const Bytes& file);

}  // namespace art
