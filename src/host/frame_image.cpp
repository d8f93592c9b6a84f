#include "host/frame_image.h"

// A build without libpng (the browser's, where the page makes its PNGs)
// writes no PNG files: write_frame_png fails with ENOSYS.
#ifndef MORVEK_WITHOUT_PNG
#include <png.h>
#endif

#include <cerrno>
#include <cstdio>

namespace pc {

namespace {
uint8_t widen(uint8_t v) { return static_cast<uint8_t>((v << 2) | (v >> 4)); }

#ifndef MORVEK_WITHOUT_PNG
// libpng's own handler prints its reason; the caller names the file and
// gives errno instead.
[[noreturn]] void png_failed(png_structp png, png_const_charp) { png_longjmp(png, 1); }

// A file that could not be written whole is not left behind as if it were
// a picture. errno stays the one of the failure.
bool give_up(FILE* f, const char* path) {
  const int error = errno ? errno : EIO;
  std::fclose(f);
  std::remove(path);
  errno = error;
  return false;
}
#endif
}  // namespace

void frame_palette(const Frame& frame, uint32_t argb[256]) {
  for (int i = 0; i < 256; ++i) {
    if (frame.mode != 0x13) {
      argb[i] = 0xFF000000u;
      continue;
    }
    const uint8_t* c = frame.dac + i * 3;
    argb[i] = 0xFF000000u | widen(c[0]) << 16 | widen(c[1]) << 8 | widen(c[2]);
  }
}

void frame_to_argb(const Frame& frame, uint32_t* out, int pitch) {
  uint32_t palette[256];
  frame_palette(frame, palette);
  for (int y = 0; y < kScreenHeight; ++y) {
    const uint8_t* src = frame.pixels + y * kScreenWidth;
    uint32_t* dst = out + y * pitch;
    for (int x = 0; x < kScreenWidth; ++x) dst[x] = palette[src[x]];
  }
}

#ifdef MORVEK_WITHOUT_PNG
bool write_frame_png(const char*, const Frame&) {
  errno = ENOSYS;
  return false;
}
#else
bool write_frame_png(const char* path, const Frame& frame) {
  FILE* f = std::fopen(path, "wb");
  if (!f) return false;
  errno = 0;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, png_failed, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!png || !info || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return give_up(f, path);
  }
  uint32_t palette[256];
  frame_palette(frame, palette);
  png_init_io(png, f);
  png_set_IHDR(png, info, kScreenWidth, kScreenHeight, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  png_byte row[kScreenWidth * 3];
  for (int y = 0; y < kScreenHeight; ++y) {
    for (int x = 0; x < kScreenWidth; ++x) {
      uint32_t c = palette[frame.pixels[y * kScreenWidth + x]];
      row[x * 3 + 0] = static_cast<png_byte>(c >> 16);
      row[x * 3 + 1] = static_cast<png_byte>(c >> 8);
      row[x * 3 + 2] = static_cast<png_byte>(c);
    }
    png_write_row(png, row);
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  if (std::fflush(f) != 0 || std::ferror(f)) return give_up(f, path);
  if (std::fclose(f) == 0) return true;
  const int error = errno;
  std::remove(path);
  errno = error;
  return false;
}
#endif

}  // namespace pc
