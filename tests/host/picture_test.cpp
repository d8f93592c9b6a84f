// The 4:3 picture the window and the screenshots show: 200 rows stretched to
// three quarters of the width, columns repeated, rows as each filter says.
// Checked by what must hold whatever the blend's arithmetic: the first and
// last rows are the frame's own, a flat picture stays flat, a ramp stays in
// order, a single bright row lands where it belongs, and nothing beyond the
// picture's width is touched; how many rows are the game's own rows, whole;
// and the AVX2 and SSE2 rows against the plain ones.
// And the screenshots' numbering and files.
#include <gtest/gtest.h>
#include <png.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "host/picture_rows.h"
#include "host/screenshot.h"
#include "pc/display.h"
#include "simd/cpu.h"
#include "support/text_files.h"

namespace {

using picture_rows::expect_rows_of;
using picture_rows::filter_name;
using picture_rows::game_rows;
using picture_rows::H;
using picture_rows::kFilters;
using picture_rows::noise;
using picture_rows::W;
using pc::PictureFilter;

constexpr uint32_t kPad = 0xDEADBEEFu;

uint32_t grey(int v) { return 0xFF000000u | static_cast<uint32_t>(v) * 0x010101u; }

// The 4:3 copy of `src` at `scale`, in rows of width + 7 pixels.
struct Stretched {
  int width, height, pitch;
  std::vector<uint32_t> out;
  Stretched(const std::vector<uint32_t>& src, int scale, PictureFilter filter)
      : width(W * scale), height(W * scale * 3 / 4), pitch(W * scale + 7),
        out(static_cast<size_t>(pitch) * height, kPad) {
    pc::frame_4x3_into(src.data(), width, out.data(), pitch, filter);
  }
  uint32_t at(int x, int y) const { return out[static_cast<size_t>(y) * pitch + x]; }
  int padding_touched() const {
    int n = 0;
    for (int y = 0; y < height; ++y)
      for (int x = width; x < pitch; ++x) n += at(x, y) != kPad;
    return n;
  }
};

// Which of the row loops blends: the byte loop, SSE2, AVX2.
enum class RowPath { kPlain, kSse2, kAvx2 };

class PlatformPictureTest : public ::testing::TestWithParam<std::tuple<RowPath, PictureFilter>> {
 protected:
  void SetUp() override {
    saved_avx2_ = pc::picture_avx2;
    saved_sse2_ = pc::picture_sse2;
    const RowPath path = std::get<0>(GetParam());
    if (path == RowPath::kAvx2 && !cpu::has_avx2()) GTEST_SKIP() << "this processor has no AVX2: its rows are not checked here";
    pc::picture_avx2 = path == RowPath::kAvx2;
    pc::picture_sse2 = path != RowPath::kPlain;
  }
  void TearDown() override {
    pc::picture_avx2 = saved_avx2_;
    pc::picture_sse2 = saved_sse2_;
  }
  static PictureFilter filter() { return std::get<1>(GetParam()); }
  bool saved_avx2_ = false, saved_sse2_ = true;
};

TEST_P(PlatformPictureTest, FirstAndLastRowsAreTheFramesOwnWithColumnsRepeated) {
  const std::vector<uint32_t> src = noise();
  for (int scale = 1; scale <= 4; ++scale) {
    const Stretched s(src, scale, filter());
    int wrong = 0;
    for (int x = 0; x < s.width; ++x) {
      wrong += s.at(x, 0) != src[x / scale];
      wrong += s.at(x, s.height - 1) != src[(H - 1) * W + x / scale];
    }
    EXPECT_EQ(wrong, 0) << "scale " << scale;
    EXPECT_EQ(s.padding_touched(), 0) << "scale " << scale;
  }
}

TEST_P(PlatformPictureTest, FlatPicturesStayFlat) {
  for (uint32_t colour : {0xFF000000u, 0xFFFFFFFFu, 0xFF7F8081u, 0xFFFF0000u}) {
    const std::vector<uint32_t> src(W * H, colour);
    for (int scale = 1; scale <= 4; ++scale) {
      const Stretched s(src, scale, filter());
      int wrong = 0;
      for (int y = 0; y < s.height; ++y)
        for (int x = 0; x < s.width; ++x) wrong += s.at(x, y) != colour;
      EXPECT_EQ(wrong, 0) << std::hex << colour << " scale " << scale;
    }
  }
}

TEST_P(PlatformPictureTest, RowsKeepTheirOrderAndPlace) {
  // Row r is grey r: every column of the copy grows downward from 0 to 199,
  // never by more than one source row's step per output row, and each output
  // row shows (within one step) the source position of its own centre.
  std::vector<uint32_t> ramp(W * H);
  for (int r = 0; r < H; ++r) std::fill_n(&ramp[r * W], W, grey(r));
  // One bright row in the middle of black.
  std::vector<uint32_t> line(W * H, grey(0));
  std::fill_n(&line[100 * W], W, grey(255));
  for (int scale = 1; scale <= 4; ++scale) {
    const Stretched s(ramp, scale, filter());
    for (int y = 1; y < s.height; ++y) {
      const int above = s.at(0, y - 1) & 255, here = s.at(0, y) & 255;
      ASSERT_GE(here, above) << "scale " << scale << " row " << y;
      ASSERT_LE(here - above, 1) << "scale " << scale << " row " << y;
    }
    for (int y = 0; y < s.height; ++y) {
      const double centre = (y + 0.5) * H / s.height - 0.5;
      ASSERT_NEAR(s.at(0, y) & 255, centre, 1.0) << "scale " << scale << " row " << y;
    }
    const Stretched l(line, scale, filter());
    int brightest = 0;
    for (int y = 1; y < l.height; ++y)
      if ((l.at(0, y) & 255) > (l.at(0, brightest) & 255)) brightest = y;
    // Source row 100 covers output rows 100 * 1.2 .. 101 * 1.2 at scale 1.
    const double centre = (100 + 0.5) * l.height / H;
    EXPECT_NEAR(brightest + 0.5, centre, l.height / double(H)) << "scale " << scale;
  }
}

TEST_P(PlatformPictureTest, SharpAndNearestKeepTheGamesRowsWhole) {
  const std::vector<uint32_t> src = noise();
  for (int scale : {2, 3, 4}) {  // 640x480, the window's 960x720, F12's 1280x960
    const Stretched s(src, scale, filter());
    expect_rows_of(filter(), game_rows(src, s.out.data(), s.width, s.height, s.pitch),
                   std::to_string(s.width) + "x" + std::to_string(s.height));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Rows, PlatformPictureTest,
    ::testing::Combine(::testing::Values(RowPath::kPlain, RowPath::kSse2, RowPath::kAvx2), ::testing::ValuesIn(kFilters)),
    [](const ::testing::TestParamInfo<PlatformPictureTest::ParamType>& i) {
      const RowPath path = std::get<0>(i.param);
      return std::string(path == RowPath::kPlain ? "Plain" : path == RowPath::kSse2 ? "SSE2" : "AVX2") + "_" +
             filter_name(std::get<1>(i.param));
    });

// Every path gives the same pixels as the byte loop, for every filter.
TEST(PlatformPictureVectorTest, VectorRowsEqualPlainRows) {
  const bool saved_avx2 = pc::picture_avx2, saved_sse2 = pc::picture_sse2;
  const std::vector<uint32_t> src = noise();
  for (PictureFilter filter : kFilters) {
    for (int scale = 1; scale <= 4; ++scale) {
      pc::picture_avx2 = false;
      pc::picture_sse2 = false;
      const Stretched plain(src, scale, filter);
      pc::picture_sse2 = true;
      const Stretched sse(src, scale, filter);
      EXPECT_TRUE(sse.out == plain.out) << filter_name(filter) << " scale " << scale;
      if (!cpu::has_avx2()) continue;
      pc::picture_avx2 = true;
      const Stretched avx(src, scale, filter);
      EXPECT_TRUE(avx.out == plain.out) << filter_name(filter) << " scale " << scale;
    }
  }
  pc::picture_avx2 = saved_avx2;
  pc::picture_sse2 = saved_sse2;
}

std::vector<uint32_t> read_argb_png(const std::string& path, int& width, int& height) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return {};
  image.format = PNG_FORMAT_BGRA;  // 0xAARRGGBB in a little-endian word
  std::vector<uint32_t> argb(PNG_IMAGE_SIZE(image) / 4);
  if (!png_image_finish_read(&image, nullptr, argb.data(), 0, nullptr)) return {};
  width = static_cast<int>(image.width);
  height = static_cast<int>(image.height);
  return argb;
}

// F12's 1280x960 copy as written: sharp unless told otherwise.
TEST(PlatformScreenshotTest, TheFourByThreeCopyKeepsTheGamesRows) {
  const std::vector<uint32_t> src = noise();
  const std::string dir = testing::TempDir() + "morvek_sharp_shots_" + std::to_string(::getpid());
  for (const picture_rows::FilterCase& c : picture_rows::kFilterCases) {
    std::filesystem::remove_all(dir);
    std::string error;
    const std::string small = c.given ? pc::save_screenshot(dir, src.data(), error, c.filter)
                                      : pc::save_screenshot(dir, src.data(), error);
    ASSERT_FALSE(small.empty()) << error;
    int width = 0, height = 0;
    const std::vector<uint32_t> wide = read_argb_png(small.substr(0, small.size() - 4) + "_4x3.png", width, height);
    ASSERT_EQ(width, 1280) << c.what;
    ASSERT_EQ(height, 960) << c.what;
    expect_rows_of(c.filter, game_rows(src, wide.data(), width, height, width), std::string("F12, ") + c.what);
  }
  std::filesystem::remove_all(dir);
}

}  // namespace

namespace {

namespace fs = std::filesystem;
using test_files::read_text;

void write_all(const fs::path& p, const std::string& text) { std::ofstream(p, std::ios::binary) << text; }

// What a folder of screenshots holds before F12 and the number F12 must take.
// Entries: "name" is a kept picture, "name->target" a link (the target a
// file outside the folder, or missing).
TEST(PlatformScreenshotTest, TakesANumberWithNeitherNameTakenAndWritesNothingThrough) {
  struct Case {
    const char* what;
    std::vector<std::string> present;
    const char* expected;
  } cases[] = {
      {"an empty folder", {}, "morvek_0001"},
      {"the small copy thrown away, the large one kept", {"morvek_0001_4x3.png"}, "morvek_0002"},
      {"the large copy thrown away, the small one kept", {"morvek_0001.png"}, "morvek_0002"},
      {"a gap after a kept pair",
       {"morvek_0001.png", "morvek_0001_4x3.png", "morvek_0003.png"}, "morvek_0002"},
      {"a link to a player's file", {"morvek_0001.png->outside"}, "morvek_0002"},
      {"a link to a player's file as the large name", {"morvek_0001_4x3.png->outside"}, "morvek_0002"},
      {"a dangling link", {"morvek_0001.png->missing", "morvek_0002_4x3.png->missing"}, "morvek_0003"},
  };
  std::vector<uint32_t> frame(pc::kScreenWidth * pc::kScreenHeight, 0xFF204080u);
  const fs::path root = fs::temp_directory_path() / ("morvek_shots_" + std::to_string(::getpid()));
  for (const Case& c : cases) {
    fs::remove_all(root);
    const fs::path dir = root / "screenshots";
    fs::create_directories(dir);
    write_all(root / "outside", "the player's own file");
    for (const std::string& entry : c.present) {
      const size_t arrow = entry.find("->");
      if (arrow == std::string::npos) {
        write_all(dir / entry, "kept " + entry);
      } else {
        fs::create_symlink(root / entry.substr(arrow + 2), dir / entry.substr(0, arrow));
      }
    }
    std::string error;
    const std::string file = pc::save_screenshot(dir.string(), frame.data(), error);
    EXPECT_EQ(file, (dir / (std::string(c.expected) + ".png")).string()) << c.what << ": " << error;
    EXPECT_TRUE(read_text(root / "outside") == "the player's own file") << c.what << ": written through the link";
    EXPECT_FALSE(fs::exists(root / "missing")) << c.what;
    for (const std::string& entry : c.present) {
      if (entry.find("->") == std::string::npos) {
        EXPECT_TRUE(read_text(dir / entry) == "kept " + entry) << c.what << ": " << entry << " written over";
      }
    }
    std::error_code ec;
    EXPECT_GT(fs::file_size(dir / (std::string(c.expected) + "_4x3.png"), ec), 1000u) << c.what;
  }
  fs::remove_all(root);
}

// A disk that fills up leaves no half-written picture behind and says why.
TEST(PlatformScreenshotTest, AFullDiskLeavesNoPartialPicture) {
  if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  std::vector<uint32_t> frame(pc::kScreenWidth * pc::kScreenHeight, 0xFF000000u);
  errno = 0;
  EXPECT_FALSE(pc::write_argb_png("/dev/full", frame.data(), pc::kScreenWidth, pc::kScreenHeight));
  EXPECT_EQ(errno, ENOSPC);
}

}  // namespace
