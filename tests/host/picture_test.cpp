// The 4:3 picture the window and the screenshots show, against a plain
// channel-by-channel blend of the same rows; the screenshots' numbering and
// files.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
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

namespace {

namespace fs = std::filesystem;

std::string read_all(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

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
    EXPECT_TRUE(read_all(root / "outside") == "the player's own file") << c.what << ": written through the link";
    EXPECT_FALSE(fs::exists(root / "missing")) << c.what;
    for (const std::string& entry : c.present) {
      if (entry.find("->") == std::string::npos) {
        EXPECT_TRUE(read_all(dir / entry) == "kept " + entry) << c.what << ": " << entry << " written over";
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
