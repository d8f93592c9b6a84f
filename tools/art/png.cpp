/*
 * Encodes PNG files in memory with libpng, through a write callback that appends to a byte buffer,
 * and only then hands the buffer to write_file_atomic. write_png expands an indexed picture
 * through its palette to RGB, repeating each pixel scale times in both directions. write_png_rgba
 * passes rows of RGBA through unchanged. libpng reports errors by jumping back to the setjmp
 * point, where both structs are destroyed and a std::runtime_error is thrown.
 */
#include "art/png.h"

#include <png.h>

#include <cstdio>
#include <stdexcept>
#include <vector>

#include "art/io.h"

namespace art {

namespace {

// libpng's write callback: the io pointer is the Bytes buffer given to png_set_write_fn.
void append(png_structp png, png_bytep data, png_size_t n) {
  auto* out = static_cast<Bytes*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + n);
}

}  // namespace

void write_png(const std::string& path, const Indexed& picture, const Palette& palette, int scale) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!info) throw std::runtime_error("cannot start PNG encoder");
  Bytes out;
  const int w = picture.width * scale, h = picture.height * scale;
  std::vector<uint8_t> row(size_t(w) * 3);
  // After a libpng error, control comes back here with a nonzero result.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    throw std::runtime_error("cannot encode PNG " + path);
  }
  png_set_write_fn(png, &out, append, nullptr);
  png_set_IHDR(png, info, w, h, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      // Integer division maps each output pixel back to its source: with scale 3, output x 0, 1
      // and 2 all read source x 0.
      const Rgb c = palette[picture.at(x / scale, y / scale)];
      row[size_t(x) * 3] = c.r;
      row[size_t(x) * 3 + 1] = c.g;
      row[size_t(x) * 3 + 2] = c.b;
    }
    png_write_row(png, row.data());
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  write_file_atomic(path, out);
}

void write_png_rgba(const std::string& path, int width, int height, const std::vector<uint8_t>& rgba) {
  if (rgba.size() != size_t(width) * size_t(height) * 4) throw std::runtime_error("wrong pixel count for " + path);
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!info) throw std::runtime_error("cannot start PNG encoder");
  Bytes out;
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    throw std::runtime_error("cannot encode PNG " + path);
  }
  png_set_write_fn(png, &out, append, nullptr);
  png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  // Row y starts y * width * 4 bytes into the vector; the size check at the top keeps every row
  // inside it.
  for (int y = 0; y < height; ++y) png_write_row(png, const_cast<png_bytep>(rgba.data() + size_t(y) * width * 4));
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  write_file_atomic(path, out);
}

}  // namespace art
