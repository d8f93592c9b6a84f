// What the tests of the stretched 4:3 picture look for: which of the game's
// rows each row of the picture is, whole, and what each filter must give.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "host/screenshot.h"
#include "pc/display.h"

namespace picture_rows {

using pc::PictureFilter;
constexpr int W = pc::kScreenWidth, H = pc::kScreenHeight;
constexpr PictureFilter kFilters[] = {PictureFilter::kSharp, PictureFilter::kNearest, PictureFilter::kSmooth};

// The filter asked for (or none: the default) and the one that must be used.
struct FilterCase {
  const char* what;
  bool given;
  PictureFilter filter;
};
constexpr FilterCase kFilterCases[] = {{"the default", false, PictureFilter::kSharp},
                                       {"sharp", true, PictureFilter::kSharp},
                                       {"nearest", true, PictureFilter::kNearest},
                                       {"smooth", true, PictureFilter::kSmooth}};

inline const char* filter_name(PictureFilter f) {
  return f == PictureFilter::kSharp ? "sharp" : f == PictureFilter::kNearest ? "nearest" : "smooth";
}

inline std::vector<uint32_t> noise() {
  std::vector<uint32_t> src(W * H);
  uint32_t seed = 12345;
  for (uint32_t& p : src) {  // every channel value somewhere, neighbours unlike
    seed = seed * 1103515245u + 12345u;
    p = 0xFF000000u | (seed >> 8 & 0xFFFFFFu);
  }
  return src;
}

// Which game row each row of a stretched picture is, whole (its columns
// repeated), or -1 for a row that is none of them. The frame's rows must all
// differ (noise()).
inline std::vector<int> game_rows(const std::vector<uint32_t>& src, const uint32_t* image, int width, int height,
                                  int pitch) {
  const int repeat = width / W;
  std::vector<int> rows(height, -1);
  for (int y = 0; y < height; ++y) {
    const uint32_t* o = image + static_cast<size_t>(y) * pitch;
    const int centre = (2 * y + 1) * H / (2 * height);
    for (int r = std::max(0, centre - 2); r <= std::min(H - 1, centre + 2) && rows[y] < 0; ++r) {
      bool same = true;
      for (int x = 0; x < width && same; ++x) same = o[x] == src[r * W + x / repeat];
      if (same) rows[y] = r;
    }
  }
  return rows;
}

// Sharp: at least two thirds of the rows are the game's own (77 % at 960x720,
// 83 % at 1280x960), in order, each at least once, never two blended rows
// together. Nearest: every row is. Smooth: a blend almost everywhere.
inline void expect_rows_of(PictureFilter filter, const std::vector<int>& rows, const std::string& what) {
  const int height = static_cast<int>(rows.size());
  const int whole = static_cast<int>(std::count_if(rows.begin(), rows.end(), [](int r) { return r >= 0; }));
  SCOPED_TRACE(what + ", " + filter_name(filter) + ": " + std::to_string(whole) + " of " + std::to_string(height) +
               " rows are the game's");
  if (filter == PictureFilter::kSmooth) {
    EXPECT_LT(whole, height / 10);
    return;
  }
  if (filter == PictureFilter::kNearest) {
    EXPECT_EQ(whole, height);
  }
  EXPECT_GE(3 * whole, 2 * height);
  EXPECT_EQ(rows.front(), 0);
  EXPECT_EQ(rows.back(), H - 1);
  int last = 0, blended_run = 0, problems = 0;
  for (int y = 0; y < height; ++y) {
    blended_run = rows[y] < 0 ? blended_run + 1 : 0;
    problems += blended_run > 1;
    if (rows[y] < 0) continue;
    problems += rows[y] != last && rows[y] != last + 1;  // a game row left out or out of order
    last = rows[y];
  }
  EXPECT_EQ(problems, 0);
}

}  // namespace picture_rows
