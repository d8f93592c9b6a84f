/*
 * Saves the screen as two PNG files: the frame at kScreenWidth by kScreenHeight, and a 1280 by 960
 * 4:3 copy from frame_4x3, which repeats each column and blends neighbouring rows. save_screenshot
 * creates the directory, takes the first free number and writes both files through libpng;
 * user_data_dir gives a default directory.
 */
#include "platform/screenshot.h"

#include <png.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "platform/display.h"

namespace pc {

std::string user_data_dir() {
  const char* xdg = std::getenv("XDG_DATA_HOME");
  // XDG_DATA_HOME counts only when absolute; otherwise HOME is used, and with neither the result
  // is empty.
  if (xdg && *xdg == '/') return std::string(xdg) + "/morvek";
  const char* home = std::getenv("HOME");
  if (home && *home) return std::string(home) + "/.local/share/morvek";
  return "";
}

void frame_4x3_into(const uint32_t* src, int width, uint32_t* out, int pitch) {
  // For example width 1280 gives 960 rows.
  const int height = width * 3 / 4;
  const int repeat = width / kScreenWidth;  // every column shown this many times
  for (int y = 0; y < height; ++y) {
    // Source row position of this row's centre, in 1/256 rows.
    int pos = ((2 * y + 1) * kScreenHeight * 256 / height - 256) / 2;
    if (pos < 0) pos = 0;
    const int row = pos >> 8;
    const uint32_t f = static_cast<uint32_t>(pos & 255);
    const uint32_t* a = src + row * kScreenWidth;
    // The last row blends with itself, so nothing is read past the frame.
    const uint32_t* b = row + 1 < kScreenHeight ? a + kScreenWidth : a;
    uint32_t* o = out + static_cast<size_t>(y) * pitch;
    for (int sx = 0; sx < kScreenWidth; ++sx) {
      const uint32_t p = a[sx], q = b[sx];
      // Red and blue blended together in one multiply, green in another.
      const uint32_t rb = (((p & 0xFF00FFu) * (256 - f) + (q & 0xFF00FFu) * f) >> 8) & 0xFF00FFu;
      const uint32_t g = (((p & 0xFF00u) * (256 - f) + (q & 0xFF00u) * f) >> 8) & 0xFF00u;
      // Alpha is always opaque.
      const uint32_t c = 0xFF000000u | rb | g;
      for (int k = 0; k < repeat; ++k) *o++ = c;
    }
  }
}

std::vector<uint32_t> frame_4x3(const uint32_t* src, int width) {
  // The pitch equals the width, so rows are packed with no gap.
  std::vector<uint32_t> out(static_cast<size_t>(width) * (width * 3 / 4));
  frame_4x3_into(src, width, out.data(), width);
  return out;
}

bool write_argb_png(const std::string& path, const uint32_t* argb, int width, int height) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  std::vector<png_byte> row(static_cast<size_t>(width) * 3);
  // libpng jumps back here on an error after setup; the structures are destroyed and the file
  // closed.
  if (!png || !info || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    std::fclose(f);
    return false;
  }
  png_init_io(png, f);
  png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      uint32_t c = argb[static_cast<size_t>(y) * width + x];
      // Alpha is dropped; each pixel becomes three bytes, red first.
      row[x * 3 + 0] = static_cast<png_byte>(c >> 16);
      row[x * 3 + 1] = static_cast<png_byte>(c >> 8);
      row[x * 3 + 2] = static_cast<png_byte>(c);
    }
    png_write_row(png, row.data());
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  // The close result counts, so a failed final write makes the call fail.
  return std::fclose(f) == 0;
}

std::string save_screenshot(const std::string& dir, const uint32_t* argb, std::string& error) {
  namespace fs = std::filesystem;
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (ec) {
    error = dir + ": " + ec.message();
    return "";
  }
  // Takes the lowest number from 1 to 9999 whose .png does not exist yet.
  for (int n = 1; n <= 9999; ++n) {
    char name[32];
    std::snprintf(name, sizeof name, "morvek_%04d", n);
    std::string base = dir + "/" + name;
    if (fs::exists(base + ".png", ec)) continue;
    std::vector<uint32_t> wide = frame_4x3(argb, 1280);
    if (!write_argb_png(base + ".png", argb, kScreenWidth, kScreenHeight) ||
        !write_argb_png(base + "_4x3.png", wide.data(), 1280, 960)) {
      // A failure in either file gives an error naming the base path.
      error = base + ": " + std::strerror(errno);
      return "";
    }
    return base + ".png";
  }
  error = dir + ": no free screenshot number";
  return "";
}

}  // namespace pc
