// The 4:3 picture the window and the screenshots show, against a plain
// channel-by-channel blend of the same rows.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "host/screenshot.h"
#include "pc/display.h"

namespace {

// One output pixel the slow way: red and blue, then green, blended between
// the two source rows around this row's centre.
uint32_t reference_pixel(const std::vector<uint32_t>& src, int width, int x, int y) {
  const int height = width * 3 / 4;
  int pos = ((2 * y + 1) * pc::kScreenHeight * 256 / height - 256) / 2;
  if (pos < 0) pos = 0;
  const int row = pos >> 8;
  const uint32_t f = static_cast<uint32_t>(pos & 255);
  const int sx = x / (width / pc::kScreenWidth);
  const uint32_t p = src[row * pc::kScreenWidth + sx];
  const uint32_t q = src[(row + 1 < pc::kScreenHeight ? row + 1 : row) * pc::kScreenWidth + sx];
  const uint32_t rb = (((p & 0xFF00FFu) * (256 - f) + (q & 0xFF00FFu) * f) >> 8) & 0xFF00FFu;
  const uint32_t g = (((p & 0xFF00u) * (256 - f) + (q & 0xFF00u) * f) >> 8) & 0xFF00u;
  return 0xFF000000u | rb | g;
}

TEST(PlatformPictureTest, FourByThreeMatchesThePlainBlendAtEveryScale) {
  std::vector<uint32_t> src(pc::kScreenWidth * pc::kScreenHeight);
  uint32_t seed = 12345;
  for (uint32_t& p : src) {  // every channel value somewhere, neighbours unlike
    seed = seed * 1103515245u + 12345u;
    p = 0xFF000000u | (seed >> 8 & 0xFFFFFFu);
  }
  const bool saved = pc::picture_avx2;
  for (int run = 0; run < 2 * 4; ++run) {
    const int scale = 1 + run % 4;
    pc::picture_avx2 = run < 4 && saved;  // the machine's best, then SSE2
    const int width = pc::kScreenWidth * scale, height = width * 3 / 4, pitch = width + 7;
    std::vector<uint32_t> out(static_cast<size_t>(pitch) * height, 0xDEADBEEFu);
    pc::frame_4x3_into(src.data(), width, out.data(), pitch);
    int wrong = 0;
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) wrong += out[y * pitch + x] != reference_pixel(src, width, x, y);
      for (int x = width; x < pitch; ++x) wrong += out[y * pitch + x] != 0xDEADBEEFu;  // padding kept
    }
    EXPECT_EQ(wrong, 0) << "scale " << scale << (pc::picture_avx2 ? " AVX2" : " SSE2");
  }
  pc::picture_avx2 = saved;
}

}  // namespace
