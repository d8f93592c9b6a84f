#include "host/screenshot.h"

#include <fcntl.h>
// Without libpng (the browser's build) no PNG is written: ENOSYS.
#ifndef MORVEK_WITHOUT_PNG
#include <png.h>
#endif
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "pc/display.h"
#include "simd/cpu.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if MORVEK_AVX2_LOOPS
#include <immintrin.h>
#endif

namespace pc {

bool picture_avx2 = cpu::has_avx2();
bool picture_sse2 = true;

namespace {

constexpr int kRowBytes = kScreenWidth * 4;

#if MORVEK_AVX2_LOOPS
// blend_row's loop 32 bytes at a time (the unpacks and the pack work within
// each half of the register, so the bytes come back in order).
__attribute__((target("avx2"))) void blend_row_avx2(const uint8_t* pa, const uint8_t* pb, uint32_t f,
                                                    uint8_t* po) {
  const __m256i wa = _mm256_set1_epi16(static_cast<int16_t>(256 - f));
  const __m256i wb = _mm256_set1_epi16(static_cast<int16_t>(f));
  const __m256i zero = _mm256_setzero_si256();
  static_assert(kRowBytes % 32 == 0);
  for (int i = 0; i < kRowBytes; i += 32) {
    const __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(pa + i));
    const __m256i y = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(pb + i));
    const __m256i lo = _mm256_srli_epi16(_mm256_add_epi16(_mm256_mullo_epi16(_mm256_unpacklo_epi8(x, zero), wa),
                                                          _mm256_mullo_epi16(_mm256_unpacklo_epi8(y, zero), wb)), 8);
    const __m256i hi = _mm256_srli_epi16(_mm256_add_epi16(_mm256_mullo_epi16(_mm256_unpackhi_epi8(x, zero), wa),
                                                          _mm256_mullo_epi16(_mm256_unpackhi_epi8(y, zero), wb)), 8);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(po + i), _mm256_packus_epi16(lo, hi));
  }
}
#endif

#if defined(__SSE2__)
// blend_row's loop 16 bytes at a time.
void blend_row_sse2(const uint8_t* pa, const uint8_t* pb, uint32_t f, uint8_t* po) {
  const __m128i wa = _mm_set1_epi16(static_cast<int16_t>(256 - f));
  const __m128i wb = _mm_set1_epi16(static_cast<int16_t>(f));
  const __m128i zero = _mm_setzero_si128();
  static_assert(kRowBytes % 16 == 0);
  for (int i = 0; i < kRowBytes; i += 16) {
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pa + i));
    const __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pb + i));
    // 16-bit lanes: at most 255 * 256, so the sums fit unsigned 16 bits.
    const __m128i lo = _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(x, zero), wa),
                                                    _mm_mullo_epi16(_mm_unpacklo_epi8(y, zero), wb)), 8);
    const __m128i hi = _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(x, zero), wa),
                                                    _mm_mullo_epi16(_mm_unpackhi_epi8(y, zero), wb)), 8);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(po + i), _mm_packus_epi16(lo, hi));
  }
}
#endif

// Row `a` blended `f`/256 of the way toward row `b`, 320 pixels. Each byte of
// a pixel is blended on its own: (p * (256 - f) + q * f) / 256 never carries
// into the next byte, and the alpha bytes (both 0xFF) stay 0xFF.
void blend_row(const uint32_t* a, const uint32_t* b, uint32_t f, uint32_t* out) {
  const auto* pa = reinterpret_cast<const uint8_t*>(a);
  const auto* pb = reinterpret_cast<const uint8_t*>(b);
  auto* po = reinterpret_cast<uint8_t*>(out);
#if MORVEK_AVX2_LOOPS
  if (picture_avx2) return blend_row_avx2(pa, pb, f, po);
#endif
#if defined(__SSE2__)
  if (picture_sse2) return blend_row_sse2(pa, pb, f, po);
#endif
  for (int i = 0; i < kRowBytes; ++i) po[i] = static_cast<uint8_t>((pa[i] * (256 - f) + pb[i] * f) >> 8);
}

// 320 pixels shown `repeat` times each.
void widen_row(const uint32_t* in, int repeat, uint32_t* out) {
  if (repeat == 1) {
    std::memcpy(out, in, kScreenWidth * sizeof *in);
    return;
  }
  int x = 0;
#if defined(__SSE2__)
  if (repeat == 2 && picture_sse2) {
    for (; x + 4 <= kScreenWidth; x += 4) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + x));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 2 * x), _mm_unpacklo_epi32(v, v));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 2 * x + 4), _mm_unpackhi_epi32(v, v));
    }
  }
  // Scale 3 (a 960x720 window) and 4: each four pixels become three or four
  // whole vectors of them.
  if (repeat == 3 && picture_sse2) {
    for (; x + 4 <= kScreenWidth; x += 4) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + x));
      __m128i* o = reinterpret_cast<__m128i*>(out + 3 * x);
      _mm_storeu_si128(o, _mm_shuffle_epi32(v, _MM_SHUFFLE(1, 0, 0, 0)));
      _mm_storeu_si128(o + 1, _mm_shuffle_epi32(v, _MM_SHUFFLE(2, 2, 1, 1)));
      _mm_storeu_si128(o + 2, _mm_shuffle_epi32(v, _MM_SHUFFLE(3, 3, 3, 2)));
    }
  }
  if (repeat == 4 && picture_sse2) {
    for (; x + 4 <= kScreenWidth; x += 4) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + x));
      __m128i* o = reinterpret_cast<__m128i*>(out + 4 * x);
      _mm_storeu_si128(o, _mm_shuffle_epi32(v, _MM_SHUFFLE(0, 0, 0, 0)));
      _mm_storeu_si128(o + 1, _mm_shuffle_epi32(v, _MM_SHUFFLE(1, 1, 1, 1)));
      _mm_storeu_si128(o + 2, _mm_shuffle_epi32(v, _MM_SHUFFLE(2, 2, 2, 2)));
      _mm_storeu_si128(o + 3, _mm_shuffle_epi32(v, _MM_SHUFFLE(3, 3, 3, 3)));
    }
  }
#endif
  for (; x < kScreenWidth; ++x) {
    for (int k = 0; k < repeat; ++k) out[x * repeat + k] = in[x];
  }
}

// What one row of the stretched picture shows: the frame's row `row`
// blended `f`/256 of the way toward the row below it (f 0: the row itself).
struct RowSource {
  int row;
  uint32_t f;
  bool operator==(const RowSource& o) const { return row == o.row && f == o.f; }
};

// Every row a blend at the source position of its centre.
RowSource smooth_row(int y, int height) {
  int pos = ((2 * y + 1) * kScreenHeight * 256 / height - 256) / 2;  // in 1/256 rows
  if (pos < 0) pos = 0;
  return {pos >> 8, static_cast<uint32_t>(pos & 255)};
}

// The frame's row under the centre of this row.
RowSource nearest_row(int y, int height) { return {(2 * y + 1) * kScreenHeight / (2 * height), 0}; }

// A row that lies within one of the frame's rows is that row; a row that a
// seam between two of them crosses is their blend, weighted by how much of
// it lies on each side. In units where this row spans 200 and each of the
// frame's rows spans `height`, both counted from the top.
RowSource sharp_row(int y, int height) {
  const int top = kScreenHeight * y, bottom = top + kScreenHeight;
  const int row = top / height;
  const int seam = (row + 1) * height;
  if (seam >= bottom) return {row, 0};
  // 1 .. 199 of the 200 lie below the seam: f stays within 1 .. 255.
  return {row, static_cast<uint32_t>(((bottom - seam) * 256 + kScreenHeight / 2) / kScreenHeight)};
}

RowSource row_source(PictureFilter filter, int y, int height) {
  switch (filter) {
    case PictureFilter::kNearest: return nearest_row(y, height);
    case PictureFilter::kSmooth: return smooth_row(y, height);
    case PictureFilter::kSharp: break;
  }
  return sharp_row(y, height);
}

}  // namespace

void frame_4x3_into(const uint32_t* src, int width, uint32_t* out, int pitch, PictureFilter filter) {
  const int height = width * 3 / 4;
  const int repeat = width / kScreenWidth;  // every column shown this many times
  uint32_t blended[kScreenWidth];
  RowSource last{-1, 0};
  const uint32_t* last_row = nullptr;
  for (int y = 0; y < height; ++y) {
    const RowSource from = row_source(filter, y, height);
    uint32_t* o = out + static_cast<size_t>(y) * pitch;
    if (from == last) {  // the same as the row above
      std::memcpy(o, last_row, static_cast<size_t>(width) * sizeof *o);
      continue;
    }
    const uint32_t* a = src + from.row * kScreenWidth;
    const uint32_t* b = from.row + 1 < kScreenHeight ? a + kScreenWidth : a;
    if (from.f == 0) {
      widen_row(a, repeat, o);
    } else {
      blend_row(a, b, from.f, blended);
      widen_row(blended, repeat, o);
    }
    last = from;
    last_row = o;
  }
}

std::vector<uint32_t> frame_4x3(const uint32_t* src, int width, PictureFilter filter) {
  std::vector<uint32_t> out(static_cast<size_t>(width) * (width * 3 / 4));
  frame_4x3_into(src, width, out.data(), width, filter);
  return out;
}

bool picture_filter_named(const std::string& name, PictureFilter& filter) {
  static const struct {
    const char* name;
    PictureFilter filter;
  } kNames[] = {{"sharp", PictureFilter::kSharp}, {"nearest", PictureFilter::kNearest}, {"smooth", PictureFilter::kSmooth}};
  for (const auto& n : kNames) {
    if (name == n.name) {
      filter = n.filter;
      return true;
    }
  }
  return false;
}

namespace {

// Writes the image into `f` (which it closes). False (errno set) on failure.
bool write_png_file(std::FILE* f, const uint32_t* argb, int width, int height) {
#ifdef MORVEK_WITHOUT_PNG
  (void)argb, (void)width, (void)height;
  std::fclose(f);
  errno = ENOSYS;
  return false;
#else
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  std::vector<png_byte> row(static_cast<size_t>(width) * 3);
  if (!png || !info || setjmp(png_jmpbuf(png))) {
    const int saved = errno ? errno : EIO;
    png_destroy_write_struct(&png, &info);
    std::fclose(f);
    errno = saved;
    return false;
  }
  png_init_io(png, f);
  png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      uint32_t c = argb[static_cast<size_t>(y) * width + x];
      row[x * 3 + 0] = static_cast<png_byte>(c >> 16);
      row[x * 3 + 1] = static_cast<png_byte>(c >> 8);
      row[x * 3 + 2] = static_cast<png_byte>(c);
    }
    png_write_row(png, row.data());
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  // A full disk shows only at the flush: the stream's error flag or fclose.
  const bool written = std::fflush(f) == 0 && !std::ferror(f);
  const int saved = errno;
  const bool closed = std::fclose(f) == 0;
  if (!written) errno = saved ? saved : EIO;
  return written && closed;
#endif
}

// Creates `path` only if nothing of that name is there, not even a link,
// and writes the image into it; a file it could not finish is removed. False
// with errno EEXIST when the name is taken.
bool write_new_png(const std::string& path, const uint32_t* argb, int width, int height) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  std::FILE* f = fdopen(fd, "wb");
  if (!f) {
    const int saved = errno;
    ::close(fd);
    ::unlink(path.c_str());
    errno = saved;
    return false;
  }
  if (write_png_file(f, argb, width, height)) return true;
  const int saved = errno;
  ::unlink(path.c_str());
  errno = saved;
  return false;
}

// Whether anything at all has the name, a dangling link too; false with
// errno set when the folder cannot be looked into.
bool name_taken(const std::string& path, bool& unknown) {
  struct stat st;
  if (::lstat(path.c_str(), &st) == 0) return true;
  unknown = errno != ENOENT;
  return false;
}

}  // namespace

bool write_argb_png(const std::string& path, const uint32_t* argb, int width, int height) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  return write_png_file(f, argb, width, height);
}

std::string save_screenshot(const std::string& dir, const uint32_t* argb, std::string& error,
                            PictureFilter filter) {
  namespace fs = std::filesystem;
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (ec) {
    error = dir + ": " + ec.message();
    return "";
  }
  std::vector<uint32_t> wide;
  for (int n = 1; n <= 9999; ++n) {
    char name[32];
    std::snprintf(name, sizeof name, "morvek_%04d", n);
    const std::string base = dir + "/" + name;
    const std::string small = base + ".png", large = base + "_4x3.png";
    // A number is free only when neither picture of it is there: the player
    // may have kept one of the two and thrown the other away.
    bool unknown = false;
    if (name_taken(small, unknown) || name_taken(large, unknown)) continue;
    if (unknown) {
      error = dir + ": " + std::strerror(errno);
      return "";
    }
    if (wide.empty()) wide = frame_4x3(argb, 1280, filter);
    // Both are created new; a name taken in the meantime moves on to the
    // next number, and nothing already there is ever written through.
    if (!write_new_png(small, argb, kScreenWidth, kScreenHeight)) {
      if (errno == EEXIST) continue;
      error = small + ": " + std::strerror(errno);
      return "";
    }
    if (!write_new_png(large, wide.data(), 1280, 960)) {
      const int saved = errno;
      ::unlink(small.c_str());
      if (saved == EEXIST) continue;
      error = large + ": " + std::strerror(saved);
      return "";
    }
    return small;
  }
  error = dir + ": no free screenshot number";
  return "";
}

}  // namespace pc
