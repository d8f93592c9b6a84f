// Scene drawing: the ground window's limits and the clipping of sprite frames
// on the screen and in the ground.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <vector>

#include "graphics/draw.h"
#include "support/gfx_fixtures.h"

using gfx_test::PictureBuffers;

namespace {

// A frame whose every pixel is non-zero and tells its own column and row,
// except for a transparent pixel at (5, 5).
struct Frame {
  uint8_t pixels[1600];
  Frame() {
    for (int v = 0; v < 40; ++v)
      for (int u = 0; u < 40; ++u) pixels[v * 40 + u] = value(u, v);
    pixels[5 * 40 + 5] = 0;
  }
  static uint8_t value(int u, int v) { return static_cast<uint8_t>(1 + (u * 41 + v * 7) % 250); }
};

// Where a drawing should land: frame columns u0..u1 and rows v0..v1 (empty
// when u0 > u1) at picture position (x0, y0) for frame pixel (u0, v0).
struct ClipCase {
  int x, y;
  int u0, u1, v0, v1;
};

// Every pixel of the picture is the frame's pixel where the case says it
// lands, and the background fill everywhere else.
void expect_drawn(const uint8_t* picture, int width, int height, const ClipCase& c, uint8_t fill) {
  int wrong = 0;
  for (int py = 0; py < height; ++py)
    for (int px = 0; px < width; ++px) {
      // In 64 bits: the cases place frames as far out as INT_MIN.
      int64_t u = int64_t{px} - c.x, v = int64_t{py} - c.y;
      bool inside = u >= c.u0 && u <= c.u1 && v >= c.v0 && v <= c.v1;
      uint8_t want = fill;
      if (inside && !(u == 5 && v == 5)) want = Frame::value(static_cast<int>(u), static_cast<int>(v));
      if (picture[py * width + px] != want && ++wrong < 5)
        ADD_FAILURE() << "at (" << px << ", " << py << ") for frame at (" << c.x << ", " << c.y
                      << ")";
    }
  EXPECT_EQ(wrong, 0);
}

TEST(GfxBlitTest, ClipsToScreenColumns0To317AndRows0To198) {
  const ClipCase cases[] = {
      {0, 0, 0, 37, 0, 39},        // the last two frame columns are never drawn
      {300, 180, 0, 17, 0, 18},    // columns 318, 319 and row 199 stay untouched
      {-10, -10, 10, 37, 10, 39},  //
      {-38, 0, 1, 0, 0, 39},       // nothing left of column 37
      {-39, 0, 1, 0, 0, 39},       //
      {319, 0, 1, 0, 0, 39},       //
      {318, 0, 1, 0, 0, 39},       //
      {0, -38, 0, 37, 38, 39},     //
      {0, -39, 0, 37, 1, 0},       // row 39 would reach row 0, but is not drawn
      {0, 199, 0, 37, 1, 0},       //
      {0, 198, 0, 37, 0, 0},       // one row
      {INT_MIN, INT_MAX, 1, 0, 1, 0},
  };
  Frame frame;
  for (const ClipCase& c : cases) {
    PictureBuffers buffers;
    std::memset(Virtual, 0xEE, 65536);
    Blit(frame.pixels, c.x, c.y);
    expect_drawn(Virtual, 320, 204, c, 0xEE);
    EXPECT_TRUE(buffers.guards_intact());
  }
}

// A frame with transparent edges and holes: its outer columns and rows are
// colour 0, and so is every seventh pixel inside; drawn at every position
// around the screen's edges and around the place where no column is clipped
// any more, it must land exactly as pixel-by-pixel drawing puts it, with
// 16-byte and with 32-byte vector rows.
TEST(GfxBlitTest, TransparentEdgesAndHolesLandPixelByPixel) {
  uint8_t frame[1600];
  for (int v = 0; v < 40; ++v)
    for (int u = 0; u < 40; ++u) {
      const bool edge = u < 3 || (u > 33 && u < 36) || v < 2 || v > 36;  // columns 36 .. 39 drawn, but 38, 39 never shown
      frame[v * 40 + u] = edge || (u * 3 + v * 5) % 7 == 0 ? 0 : static_cast<uint8_t>(1 + (u * 13 + v * 29) % 255);
    }
  std::vector<uint8_t> want(65536);
  for (bool wide : {false, true}) {
    use_wide_rows(wide);  // 16-byte rows, then 32-byte ones where the processor has AVX2
    for (int x : {-38, -37, -35, -1, 0, 1, 2, 100, 278, 279, 280, 281, 282, 300, 316, 317, 318}) {
      for (int y : {-38, -37, -36, -1, 0, 1, 97, 158, 159, 160, 161, 196, 197, 198}) {
        PictureBuffers buffers;
        for (int i = 0; i < 65536; ++i) Virtual[i] = static_cast<uint8_t>(0x80 + i % 61);
        std::memcpy(want.data(), Virtual, 65536);
        for (int v = 0; v < 40; ++v)
          for (int u = 0; u < 38; ++u) {
            const int px = x + u, py = y + v;
            if (px >= 0 && px <= 317 && py >= 0 && py <= 198 && frame[v * 40 + u])
              want[py * 320 + px] = frame[v * 40 + u];
          }
        Blit(frame, x, y);
        int wrong = 0;
        for (int i = 0; i < 65536; ++i) wrong += Virtual[i] != want[i];
        EXPECT_EQ(wrong, 0) << "frame at (" << x << ", " << y << ")" << (wide ? ", wide rows" : "");
        EXPECT_TRUE(buffers.guards_intact());
      }
    }
  }
  use_wide_rows(true);
}

TEST(GfxBlitBGTest, NeverWritesTheWorldsOutermostRowsAndColumns) {
  const ClipCase cases[] = {
      {-5, 390, 6, 39, 0, 8},     // world columns 1 to 34, rows 390 to 398
      {0, 0, 1, 39, 1, 39},       //
      {600, 360, 0, 38, 0, 38},   // all 40 columns, but never column 639 / row 399
      {-39, 0, 1, 0, 1, 39},      //
      {639, 399, 1, 0, 1, 0},     //
      {INT_MAX, INT_MIN, 1, 0, 1, 0},
  };
  Frame frame;
  for (const ClipCase& c : cases) {
    PictureBuffers buffers;
    std::memset(Background, 0xEE, 256000);
    BlitBG(frame.pixels, c.x, c.y);
    expect_drawn(Background, 640, 400, c, 0xEE);
    EXPECT_TRUE(buffers.guards_intact());
  }
}

// Frames whose drawn pixels lie in a few rows, at the edges of what Blit
// draws: the rows noted for each, and Blit passing over the others must
// draw what drawing every row draws, wherever the screen cuts the frame.
TEST(GfxBlitTest, NotedRowsSkipOnlyTransparentRows) {
  struct Case {
    const char* what;
    int pixel_rows[3];  // rows with a pixel at `column`, -1: none
    int column;
    int first, last;  // the rows noted (first > last: none)
  };
  const Case cases[] = {
      {"transparent", {-1, -1, -1}, 0, 40, -1},
      {"top row only", {0, -1, -1}, 0, 0, 0},
      {"bottom row only", {39, -1, -1}, 20, 39, 39},
      {"last drawn column", {7, 30, -1}, 37, 7, 30},
      {"only the columns never drawn", {3, 20, -1}, 38, 40, -1},
      {"a figure in the middle", {10, 11, 12}, 5, 10, 12},
      {"top and bottom", {0, 39, -1}, 1, 0, 39},
      {"right edge", {4, 5, 6}, 37, 4, 6},
      {"eight from the end", {20, -1, -1}, 30, 20, 20},
      {"left of the last eight", {20, -1, -1}, 29, 20, 20},
  };
  PictureBuffers buffers;
  constexpr int kFrames = sizeof cases / sizeof cases[0];
  for (int f = 0; f < kFrames; ++f)
    for (int row : cases[f].pixel_rows) {
      if (row < 0) continue;
      // The case's pixel and its row's neighbours up to column 37.
      uint8_t* line = Sprites + f * 1600 + row * 40;
      line[cases[f].column] = static_cast<uint8_t>(1 + f * 17 + row);
      if (cases[f].column < 38)
        for (int u = cases[f].column; u < 38; u += 3) line[u] = static_cast<uint8_t>(100 + u);
    }
  NoteFrameRows(0, kFrames);
  SpriteStack = kFrames * 1600;  // as if loaded
  std::vector<uint8_t> want(65536);
  for (int f = 0; f < kFrames; ++f) {
    const Case& c = cases[f];
    const uint8_t* frame = Sprites + f * 1600;
    int first = 0, last = 0;
    ASSERT_TRUE(NotedFrameRows(frame, first, last)) << c.what;
    EXPECT_EQ(first, c.first) << c.what;
    EXPECT_EQ(last, c.last) << c.what;
    // Its drawn columns: from the case's column every third one up to 37.
    int left = 0, right = 0;
    ASSERT_TRUE(NotedFrameColumns(frame, left, right)) << c.what;
    if (c.first <= c.last) {
      EXPECT_EQ(left, c.column) << c.what;
      EXPECT_EQ(right, c.column + (37 - c.column) / 3 * 3) << c.what;
    } else {
      EXPECT_GT(left, right) << c.what;
    }
    for (bool wide : {false, true}) {
      use_wide_rows(wide);
      for (int x : {-38, -30, -1, 0, 140, 280, 281, 300, 318})
        for (int y : {-38, -37, -1, 0, 100, 159, 160, 161, 198}) {
          for (int i = 0; i < 65536; ++i) Virtual[i] = static_cast<uint8_t>(0x80 + i % 61);
          use_frame_rows(false);
          Blit(frame, x, y);
          std::memcpy(want.data(), Virtual, 65536);
          for (int i = 0; i < 65536; ++i) Virtual[i] = static_cast<uint8_t>(0x80 + i % 61);
          use_frame_rows(true);
          Blit(frame, x, y);
          EXPECT_EQ(std::memcmp(Virtual, want.data(), 65536), 0)
              << c.what << " at (" << x << ", " << y << ")" << (wide ? ", wide rows" : "");
        }
    }
  }
  use_wide_rows(true);
  // Only the noted frames of this store: not a frame between two, not
  // another store's, not after the notes are forgotten.
  int first = 0, last = 0;
  EXPECT_FALSE(NotedFrameRows(Sprites + 1600 + 40, first, last));
  EXPECT_FALSE(NotedFrameRows(Sprites + kFrames * 1600, first, last));
  uint8_t other[1600] = {};
  EXPECT_FALSE(NotedFrameRows(other, first, last));
  SpriteStack = 0;  // a store emptied (InitVGA) and not loaded again
  EXPECT_FALSE(NotedFrameRows(Sprites, first, last));
  SpriteStack = kFrames * 1600;
  ForgetFrameRows();
  EXPECT_FALSE(NotedFrameRows(Sprites, first, last));
  EXPECT_TRUE(buffers.guards_intact());
}

TEST(GfxBackgroundWindowTest, WindowStaysInsideTheWorld) {
  struct Case {
    int x, y, wx, wy;
  };
  const Case cases[] = {
      {0, 0, 0, 0},         {100, 50, 0, 0},      {320, 200, 160, 100},
      {639, 399, 320, 200}, {161, 101, 1, 1},     {INT_MIN, INT_MAX, 0, 200},
      {INT_MAX, INT_MIN, 320, 0},
  };
  // The copy in 16-byte moves, in 32-byte ones where the processor has AVX2,
  // and the plain one a row at a time.
  struct Form {
    void (*window)(int, int);
    bool wide;
  };
  const Form forms[] = {{BackgroundWindow, false}, {BackgroundWindow, true}, {BackgroundWindowPlain, true}};
  for (const Form form : forms)
    for (const Case& c : cases) {
      use_wide_rows(form.wide);
      const auto window = form.window;
      PictureBuffers buffers;
      for (int i = 0; i < 256000; ++i) Background[i] = static_cast<uint8_t>(i % 640 / 3 + i / 640);
      std::memset(Virtual, 0xEE, 65536);
      window(c.x, c.y);
      for (int row = 0; row < 200; ++row)
        ASSERT_EQ(std::memcmp(Virtual + row * 320, Background + (c.wy + row) * 640 + c.wx, 320), 0)
            << "window for (" << c.x << ", " << c.y << "), row " << row;
      EXPECT_EQ(Virtual[64000], 0xEE);  // the margin is not part of the frame
      EXPECT_TRUE(buffers.guards_intact());
    }
  use_wide_rows(true);
}

}  // namespace
