// PNG output for review pictures (the contact sheet).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "art/image.h"

namespace art {

// Writes the picture through its palette as an 8-bit RGB PNG, each pixel
// `scale` times; throws std::runtime_error on failure.
void write_png(const std::string& path, const Indexed& picture, const Palette& palette, int scale = 1);

// Writes width x height pixels of 8-bit red, green, blue and alpha, row by
// row, as an RGBA PNG; throws std::runtime_error on failure.
void write_png_rgba(const std::string& path, int width, int height, const std::vector<uint8_t>& rgba);

}  // namespace art
