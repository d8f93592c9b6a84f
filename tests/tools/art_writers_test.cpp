// The PCX and frame-file writers, and the generator's handling of output it
// cannot write.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "art/frm.h"
#include "art/generate.h"
#include "art/io.h"
#include "art/pcx.h"

namespace {

using namespace art;
namespace fs = std::filesystem;

// The game's reading of a picture: the pixel data from byte 128 as one
// stream of runs (length byte 192 + n, then the value) up to `count` pixels.
std::vector<uint8_t> game_decode(const Bytes& file, size_t count) {
  std::vector<uint8_t> out;
  size_t at = 128;
  while (out.size() < count && at < file.size()) {
    uint8_t b = file[at++];
    int run = 1;
    // A byte of 192 or more is a run marker: its low six bits give the length and the next byte is
    // the value, so one marker covers at most 63 pixels. For example, the bytes 0xC3 0x07 give
    // three pixels of 7.
    if (b >= 192) {
      // A marker that is the file's last byte has no value after it, so decoding stops here rather
      // than reading past the end.
      if (at >= file.size()) break;
      run = b & 63;
      b = file[at++];
    }
    // The run is cut at `count`, so a run that reaches past the last wanted pixel adds nothing
    // extra.
    for (int k = 0; k < run && out.size() < count; ++k) out.push_back(b);
  }
  return out;
}

// Each entry differs from its neighbours, so a shifted or reordered palette shows up. Blue keeps
// only the low eight bits of i * 7; for example, entry 40 gives 280, stored as 24.
Palette ramp_palette() {
  Palette p;
  for (int i = 0; i < 256; ++i) p[i] = Rgb{uint8_t(i), uint8_t(255 - i), uint8_t(i * 7)};
  return p;
}

TEST(ArtPcxTest, GameReadsWhatTheWriterWrites) {
  struct Case {
    const char* what;
    int width, height;
    uint8_t (*pixel)(int x, int y);
  };
  // Values 190..197 include bytes of 192 and up, which must be written as a run of one. A bare
  // byte of that size would be read as a marker. The 200-pixel row of 7 needs at least four runs
  // (63 + 63 + 63 + 11).
  const Case cases[] = {
      {"values with the run bits set stand alone", 6, 3, [](int x, int y) { return uint8_t(190 + x + y); }},
      {"runs longer than 63 are split", 200, 2, [](int, int y) { return uint8_t(y ? 255 : 7); }},
      {"runs stop at the end of a row", 4, 4, [](int, int y) { return uint8_t(y / 2 * 200); }},
      {"noise", 320, 10, [](int x, int y) { return uint8_t((x * 131 + y * 71) ^ (x >> 2)); }},
  };
  for (const Case& c : cases) {
    Indexed pic(c.width, c.height);
    for (int y = 0; y < c.height; ++y)
      for (int x = 0; x < c.width; ++x) pic.at(x, y) = c.pixel(x, y);
    const Bytes file = encode_pcx(pic, ramp_palette());
    // game_decode reads one stream from byte 128 with no notion of rows. This compares the
    // writer's bytes as the game reads them, not only as decode_pcx reads them.
    EXPECT_EQ(game_decode(file, pic.pixels.size()), pic.pixels) << c.what;
    // The byte 769 from the end sits just before the closing 768-byte palette (256 entries of
    // three bytes).
    EXPECT_EQ(file[file.size() - 769], 12) << c.what;
    EXPECT_EQ(trailing_palette(file), ramp_palette()) << c.what;
    Indexed back;
    Palette pal;
    decode_pcx(file, back, pal);
    EXPECT_EQ(back.width, c.width);
    EXPECT_EQ(back.pixels, pic.pixels) << c.what;
  }
}

TEST(ArtPcxTest, HeaderDescribesAnEightBitSinglePlanePicture) {
  const Bytes file = encode_pcx(Indexed(640, 400, 9), ramp_palette());
  EXPECT_EQ(file[0], 10);
  EXPECT_EQ(file[2], 1);   // run-length encoded
  EXPECT_EQ(file[3], 8);   // bits per pixel
  EXPECT_EQ(file[65], 1);  // planes
  EXPECT_EQ(file[66] | file[67] << 8, 640);  // bytes per line
  // Bytes 8..11 hold the largest x and y as little-endian words: width − 1 and height − 1, so 639
  // and 399 for 640×400.
  EXPECT_EQ(file[8] | file[9] << 8, 639);
  EXPECT_EQ(file[10] | file[11] << 8, 399);
}

TEST(ArtPcxTest, RejectsOddWidthsAndDamagedFiles) {
  // A width of 3 is odd, and the writer throws for it.
  EXPECT_THROW(encode_pcx(Indexed(3, 2), ramp_palette()), std::runtime_error);
  Bytes file = encode_pcx(Indexed(4, 4, 1), ramp_palette());
  Indexed pic;
  Palette pal;
  // Keeping 130 bytes leaves the 128-byte header but drops most of the pixel data and the whole
  // trailing palette.
  Bytes cut(file.begin(), file.begin() + 130);
  EXPECT_THROW(decode_pcx(cut, pic, pal), std::runtime_error);
  // Clearing the byte before the palette must make the reader reject the file.
  file[file.size() - 769] = 0;
  EXPECT_THROW(decode_pcx(file, pic, pal), std::runtime_error);
}

TEST(ArtFrmTest, FramesLieBackToBackWithoutHeader) {
  FrameFile f;
  f.frames[0].at(0, 0) = 1;
  f.frames[1].at(39, 39) = 2;
  f.frames[31].at(5, 2) = 3;
  const Bytes b = f.bytes();
  // 32 frames of 40×40 bytes each, with no header: 32 × 1600 = 51200. Pixel (x, y) of frame k lies
  // at k × 1600 + y × 40 + x.
  ASSERT_EQ(b.size(), 51200u);
  EXPECT_EQ(b[0], 1);
  EXPECT_EQ(b[1600 + 39 * 40 + 39], 2);
  EXPECT_EQ(b[31 * 1600 + 2 * 40 + 5], 3);
  EXPECT_EQ(FrameFile::from_bytes(b).frames[31].at(5, 2), 3);
  // A file one byte short of 51200 is refused.
  EXPECT_THROW(FrameFile::from_bytes(Bytes(51199)), std::runtime_error);
}

class ArtOutputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id in the name keeps parallel test processes from sharing one directory.
    dir = fs::temp_directory_path() / ("art_output_test_" + std::to_string(getpid()));
    // Any leftover directory from an earlier run with the same id is cleared first.
    fs::remove_all(dir);
    fs::create_directories(dir);
  }
  void TearDown() override { fs::remove_all(dir); }
  fs::path dir;
};

TEST_F(ArtOutputTest, WritesUnderTheFinalNameOnlyWhenComplete) {
  const std::vector<Output> outputs = {
      {"good.bin", [] { return Bytes{1, 2, 3}; }},
      {"blocked.bin", [] { return Bytes{4}; }},
  };
  // A directory in the way of the second file makes its rename fail.
  fs::create_directory(dir / "blocked.bin");
  try {
    generate(dir.string(), outputs);
    // Reached only if generate returns instead of throwing.
    FAIL() << "expected a failure";
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find("blocked.bin"), std::string::npos) << e.what();
  }
  // The output written before the failing one stays under its final name, with its full bytes.
  EXPECT_EQ(read_file((dir / "good.bin").string()), (Bytes{1, 2, 3}));
  // No name containing ".part" may remain after the failure.
  for (const auto& entry : fs::directory_iterator(dir))
    EXPECT_EQ(entry.path().filename().string().find(".part"), std::string::npos) << "temporary file left behind";
}

TEST_F(ArtOutputTest, FailsClearlyWhenTheDirectoryCannotBeMade) {
  // A plain file stands where a directory has to be made, so creating target's directories fails.
  // The message must name the target.
  std::ofstream(dir / "plain_file") << "x";
  const std::string target = (dir / "plain_file" / "data").string();
  try {
    generate(target, {{"a.bin", [] { return Bytes{1}; }}});
    FAIL() << "expected a failure";
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find(target), std::string::npos) << e.what();
  }
}

}  // namespace
