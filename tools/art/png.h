// PNG output for review pictures (the contact sheet).
#pragma once

#include <string>

#include "art/image.h"

namespace art {

// Writes the picture through its palette as an 8-bit RGB PNG, each pixel
// `scale` times; throws std::runtime_error on failure.
void write_png(const std::string& path, const Indexed& picture, const Palette& palette, int scale = 1);

}  // namespace art
