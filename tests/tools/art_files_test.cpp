// The generated art as the game will read it: sizes, the palette ranges each
// file may use, frames inside the columns the game shows, the headings the
// frames face, and bright text colours where the game prints.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <set>
#include <string>

#include "art/frm.h"
#include "art/io.h"
#include "art/pcx.h"

namespace {

using namespace art;

std::string path_of(const std::string& name) { return std::string(MORVEK_DATA_DIR) + "/" + name; }

struct Picture {
  Indexed pixels;
  Palette palette;
};

Picture load(const std::string& name) {
  Picture p;
  decode_pcx(read_file(path_of(name)), p.pixels, p.palette);
  return p;
}

double luma(Rgb c) { return 0.3 * c.r + 0.59 * c.g + 0.11 * c.b; }

FrameFile frames(const std::string& name) { return FrameFile::from_bytes(read_file(path_of(name))); }

TEST(ArtFilesTest, IdentifyReadsEveryPictureAtItsSize) {
  const std::pair<const char*, const char*> pictures[] = {
      {"title.pcx", "320 200"}, {"hiscore.pcx", "320 200"}, {"defeat.pcx", "320 200"},
      {"victory.pcx", "320 200"}, {"bgr.pcx", "640 400"},   {"blood.pcx", "640 400"},
  };
  for (const auto& [name, size] : pictures) {
    const std::string cmd = "identify -format '%w %h' '" + path_of(name) + "' 2>&1";
    std::FILE* p = popen(cmd.c_str(), "r");
    ASSERT_NE(p, nullptr);
    char buf[256] = {};
    const size_t n = std::fread(buf, 1, sizeof buf - 1, p);
    const int status = pclose(p);
    EXPECT_EQ(status, 0) << name << ": " << std::string(buf, n);
    EXPECT_EQ(std::string(buf, n), size) << name;
    EXPECT_EQ(load(name).pixels.width, std::stoi(size)) << name;
  }
}

TEST(ArtFilesTest, PicturesUseOnlyTheirPaletteRanges) {
  struct Range {
    const char* name;
    int lo, hi;
  };
  // The ground keeps clear of 255 (and of 254) so that the kill counter
  // printed over it stays bright; the blood layer lies in 176..191.
  for (const Range& r : {Range{"bgr.pcx", 192, 253}, Range{"blood.pcx", 176, 191}}) {
    const Picture p = load(r.name);
    std::set<int> used(p.pixels.pixels.begin(), p.pixels.pixels.end());
    EXPECT_GE(*used.begin(), r.lo) << r.name;
    EXPECT_LE(*used.rbegin(), r.hi) << r.name;
    EXPECT_GT(used.size(), 8u) << r.name << " looks flat";
  }
}

TEST(ArtFilesTest, TextColoursAreBrightWhereTheGamePrints) {
  struct Bright {
    const char* name;
    std::vector<int> entries;
  };
  for (const Bright& b : {Bright{"title.pcx", {254, 255}}, Bright{"hiscore.pcx", {254, 255}},
                          Bright{"defeat.pcx", {254, 255}}, Bright{"victory.pcx", {254, 255}},
                          Bright{"bgr.pcx", {254, 255}}}) {
    const Picture p = load(b.name);
    for (int e : b.entries) EXPECT_GT(luma(p.palette[e]), 200) << b.name << " entry " << e;
  }
  const Picture title = load("title.pcx");
  EXPECT_GT(luma(title.palette[2]), luma(title.palette[3]) + 40) << "filled slider cells must stand out";
}

TEST(ArtFilesTest, HighScoreRowsLieOnDarkGround) {
  // The heading on text row 6 and the table on rows 9..18.
  const Picture p = load("hiscore.pcx");
  for (int y = 36; y <= 113; ++y) {
    if (y > 41 && y < 54) continue;
    for (int x = 70; x <= 300; ++x) ASSERT_LT(luma(p.palette[p.pixels.at(x, y)]), 90) << "at " << x << "," << y;
  }
}

TEST(ArtFilesTest, FramesUseTheirFilesColoursAndStayInTheShownColumns) {
  struct File {
    const char* name;
    int lo, hi;
  };
  const File files[] = {
      {"man0.frm", 1, 31},     {"axe0.frm", 1, 31},     {"axe1.frm", 1, 31},    {"axe2.frm", 1, 31},
      {"death.frm", 1, 31},    {"mdeath.frm", 32, 63},  {"morvek0.frm", 32, 63}, {"morvek1.frm", 32, 63},
      {"morvek2.frm", 32, 63}, {"chunks.frm", 32, 63},
  };
  for (const File& f : files) {
    const FrameFile file = frames(f.name);
    for (int k = 0; k < kFramesPerFile; ++k) {
      int drawn = 0;
      for (int y = 0; y < kFrameSize; ++y)
        for (int x = 0; x < kFrameSize; ++x) {
          const int v = file.frames[k].at(x, y);
          if (v == 0) continue;
          ++drawn;
          ASSERT_LT(x, kShownColumns) << f.name << " frame " << k;
          ASSERT_TRUE(v >= f.lo && v <= f.hi) << f.name << " frame " << k << " uses colour " << v;
        }
      // Only the unused first eight frames of the death file may be empty.
      const bool may_be_empty = std::string(f.name) == "mdeath.frm" && k < 8;
      if (!may_be_empty) {
        EXPECT_GT(drawn, 20) << f.name << " frame " << k;
      }
    }
  }
}

// Direction (degrees, 0 = +x, y down) from the frame's centre to the mean
// position of the pixels in [lo, hi].
double bearing(const Frame& f, int lo, int hi) {
  double sx = 0, sy = 0;
  int n = 0;
  for (int y = 0; y < kFrameSize; ++y)
    for (int x = 0; x < kFrameSize; ++x)
      if (f.at(x, y) >= lo && f.at(x, y) <= hi) sx += x + 0.5 - 19, sy += y + 0.5 - 20, ++n;
  EXPECT_GT(n, 0);
  return std::atan2(sy, sx) * 180 / M_PI;
}

double angle_between(double a, double b) {
  double d = std::fmod(std::abs(a - b), 360.0);
  return d > 180 ? 360 - d : d;
}

TEST(ArtFilesTest, FramesFaceTheirHeadings) {
  // Heading h faces (h + 8) * 11.25 degrees. The axe struck down lies in
  // front of the man; a morvek's eyes look where it goes.
  const FrameFile struck = frames("axe2.frm"), beast = frames("morvek1.frm");
  for (int h = 0; h < kFramesPerFile; ++h) {
    const double facing = (h + 8) * 11.25;
    EXPECT_LT(angle_between(bearing(struck.frames[h], 20, 23), facing), 25) << "axe2 heading " << h;
    EXPECT_LT(angle_between(bearing(beast.frames[h], 49, 50), facing), 25) << "morvek1 heading " << h;
  }
}

TEST(ArtFilesTest, FontHoldsEveryGlyphTheGameDraws) {
  const Bytes font = read_file(path_of("text.frm"));
  ASSERT_GE(font.size(), 1440u);
  for (int g = 0; g <= 44; ++g) {
    int lit = 0;
    for (int i = 0; i < 30; ++i) lit += font[g * 30 + i] != 0;
    EXPECT_GT(lit, 0) << "glyph " << g;
  }
}

TEST(ArtFilesTest, PaletteFilesCarryTheSpriteColours) {
  for (const auto& [name, first] : {std::pair{"hero.pal", 1}, std::pair{"morvek.pal", 32}}) {
    const Palette p = trailing_palette(read_file(path_of(name)));
    std::set<int> distinct;
    for (int i = first; i < first + 31; ++i) distinct.insert(p[i].r << 16 | p[i].g << 8 | p[i].b);
    EXPECT_GT(distinct.size(), 25u) << name;
  }
}

}  // namespace
