// The last step to what the player sees: the DAC's 6-bit components become
// 8-bit colours on every path that shows or keeps a frame (the window's
// pixels, the headless PNG frames, the screenshots and their 4:3 copy).
// Full intensity must come out as 255 and none as 0, the steps between
// evenly spread.
#include <gtest/gtest.h>
#include <png.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "host/frame_image.h"
#include "host/screenshot.h"
#include "pc/display.h"
#include "pc/host.h"

namespace {

namespace fs = std::filesystem;

// A mode 13h frame whose pixel x of every row is colour x % 64, and whose
// DAC entry c is (c, 63 - c, c) for c < 64; entry 64 is full white.
struct DacFrame {
  std::vector<uint8_t> pixels = std::vector<uint8_t>(pc::kScreenWidth * pc::kScreenHeight);
  uint8_t dac[768] = {};
  explicit DacFrame(int only_colour = -1) {
    for (int c = 0; c < 64; ++c) {
      dac[c * 3] = dac[c * 3 + 2] = static_cast<uint8_t>(c);
      dac[c * 3 + 1] = static_cast<uint8_t>(63 - c);
    }
    dac[64 * 3] = dac[64 * 3 + 1] = dac[64 * 3 + 2] = 63;
    for (size_t i = 0; i < pixels.size(); ++i)
      pixels[i] = static_cast<uint8_t>(only_colour >= 0 ? only_colour : (i % pc::kScreenWidth) % 64);
  }
  pc::Frame frame() const { return pc::Frame{pixels.data(), dac, 0x13, 1, 0}; }
};

// The 8-bit value a 6-bit value v should show as: v stretched over 0..255.
void expect_widened(int v, int got, const std::string& where) {
  EXPECT_LE(std::abs(got * 63 - v * 255), 63) << where << ": 6-bit " << v << " shown as " << got;
  if (v == 0) {
    EXPECT_EQ(got, 0) << where;
  }
  if (v == 63) {
    EXPECT_EQ(got, 255) << where;
  }
}

std::vector<uint8_t> read_rgb_png(const std::string& path, int& width, int& height) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return {};
  image.format = PNG_FORMAT_RGB;
  std::vector<uint8_t> rgb(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr)) return {};
  width = static_cast<int>(image.width);
  height = static_cast<int>(image.height);
  return rgb;
}

TEST(PlatformDacColourTest, TheWindowsPixelsSpreadSixBitsOverTheFullRange) {
  DacFrame f;
  std::vector<uint32_t> argb(pc::kScreenWidth * pc::kScreenHeight);
  pc::frame_to_argb(f.frame(), argb.data(), pc::kScreenWidth);
  for (int v = 0; v < 64; ++v) {
    const uint32_t p = argb[199 * pc::kScreenWidth + v];
    EXPECT_EQ(p >> 24, 0xFFu);
    expect_widened(v, p >> 16 & 255, "red");
    expect_widened(63 - v, p >> 8 & 255, "green");
    expect_widened(v, p & 255, "blue");
  }
}

TEST(PlatformDacColourTest, FramesWrittenAsPngKeepFullWhiteAndBlack) {
  const fs::path dir = fs::temp_directory_path() / "morvek_dac_colour_test";
  fs::remove_all(dir);
  fs::create_directories(dir);
  const std::string path = (dir / "frame.png").string();
  DacFrame f;
  ASSERT_TRUE(pc::write_frame_png(path.c_str(), f.frame()));
  int width = 0, height = 0;
  const std::vector<uint8_t> rgb = read_rgb_png(path, width, height);
  ASSERT_EQ(width, pc::kScreenWidth);
  ASSERT_EQ(height, pc::kScreenHeight);
  for (int v = 0; v < 64; ++v) {
    const uint8_t* p = &rgb[(100 * pc::kScreenWidth + v) * 3];
    expect_widened(v, p[0], "png red");
    expect_widened(63 - v, p[1], "png green");
    expect_widened(v, p[2], "png blue");
  }
  fs::remove_all(dir);
}

TEST(PlatformDacColourTest, ScreenshotsAndTheirFourByThreeCopyKeepFullWhite) {
  const fs::path dir = fs::temp_directory_path() / "morvek_dac_screenshot_test";
  fs::remove_all(dir);
  DacFrame f(64);  // full white everywhere
  std::vector<uint32_t> argb(pc::kScreenWidth * pc::kScreenHeight);
  pc::frame_to_argb(f.frame(), argb.data(), pc::kScreenWidth);
  std::string error;
  const std::string first = pc::save_screenshot(dir.string(), argb.data(), error);
  ASSERT_FALSE(first.empty()) << error;
  const std::string wide = first.substr(0, first.size() - 4) + "_4x3.png";
  for (const std::string& name : {first, wide}) {
    int width = 0, height = 0;
    const std::vector<uint8_t> rgb = read_rgb_png(name, width, height);
    ASSERT_FALSE(rgb.empty()) << name;
    int not_white = 0;
    for (uint8_t c : rgb) not_white += c != 255;
    EXPECT_EQ(not_white, 0) << name << " " << width << "x" << height;
  }
  fs::remove_all(dir);
}

}  // namespace
