// Picture, palette and frame files: run-length rules, damaged files, the
// palette range and the frame store's ten-file limit.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "graphics/draw.h"
#include "graphics/picture.h"
#include "support/gfx_fixtures.h"


using gfx_test::pcx_file;
using gfx_test::PictureBuffers;
using gfx_test::ScratchDir;
using gfx_test::write_bytes;

namespace {

struct RunCase {
  const char* what;
  std::vector<uint8_t> stream;  // pixel data after the header
  bool with_palette;            // the file ends with marker and palette
  unsigned count;
  std::vector<uint8_t> expected;  // bytes of dest, 0xEE = untouched
};

void PrintTo(const RunCase& c, std::ostream* os) { *os << c.what; }

class GfxPcxRunTest : public testing::TestWithParam<RunCase> {};

TEST_P(GfxPcxRunTest, DecodesStream) {
  const RunCase& c = GetParam();
  ScratchDir dir;
  std::vector<uint8_t> file = pcx_file(c.stream);
  if (!c.with_palette) file.resize(128 + c.stream.size());
  write_bytes("p.pcx", file);
  gfx_test::Guarded dest(c.expected.size(), 0xEE);
  EXPECT_EQ(LoadPCX("p.pcx", dest.data(), 0, 0, c.count), 1);
  EXPECT_EQ(std::vector<uint8_t>(dest.data(), dest.data() + dest.size()), c.expected);
  EXPECT_TRUE(dest.guards_intact());
}

INSTANTIATE_TEST_SUITE_P(
    Runs, GfxPcxRunTest,
    testing::Values(
        RunCase{"single pixels", {1, 2, 191}, true, 3, {1, 2, 191}},
        RunCase{"run", {0xC4, 200, 5}, true, 5, {200, 200, 200, 200, 5}},
        // Length 0: two bytes consumed, nothing produced.
        RunCase{"empty run", {0xC0, 9, 7}, true, 1, {7, 0xEE}},
        // The run crosses count: only the pixels up to count, then stop.
        RunCase{"run crosses count", {0xC5, 3, 4}, true, 3, {3, 3, 3, 0xEE, 0xEE, 0xEE}},
        // The file ends inside a run: the run produces nothing.
        RunCase{"cut run", {1, 0xC3}, false, 4, {1, 0xEE, 0xEE, 0xEE}},
        RunCase{"cut stream", {1, 2}, false, 4, {1, 2, 0xEE, 0xEE}},
        RunCase{"header only", {}, false, 2, {0xEE, 0xEE}},
        // Too few pixels: the palette marker and palette are decoded as pixels.
        RunCase{"runs into palette", {8}, true, 5, {8, 12, 0, 1, 2}}),
    [](const testing::TestParamInfo<RunCase>& info) {
      std::string name = info.param.what;
      for (char& ch : name)
        if (ch == ' ') ch = '_';
      return name;
    });

// The decoder that copies stretches of single pixels against the one that
// takes a byte at a time: streams of single pixels at the edge values (0,
// 191) of lengths around the sixteen bytes looked at together, runs at the
// edge values (192, an empty run; 255) between them, a run cut off by the
// end of the bytes, and the pixel count ending inside a stretch, inside a
// run and past the end; runs of one pixel back to back, as eight of them
// are taken together. Bytes past `size` must not be read as pixels.
TEST(GfxPcxTest, StretchDecoderGivesTheBytewiseDecodersPixels) {
  std::vector<std::vector<uint8_t>> streams;
  for (size_t len : {0u, 1u, 8u, 15u, 16u, 17u, 31u, 33u, 100u}) {
    std::vector<uint8_t> s;
    for (size_t k = 0; k < len; ++k)
      s.push_back(k % 3 == 0 ? 191 : k % 3 == 1 ? 0 : static_cast<uint8_t>(k * 37 % 192));
    streams.push_back(s);
    s.insert(s.end(), {192, 7, 193, 191, 255, 4});  // an empty run, one 191, 63 fours
    for (size_t k = 0; k < len; ++k) s.push_back(static_cast<uint8_t>(k));
    streams.push_back(s);
    s.push_back(200);  // a run its value byte never follows
    streams.push_back(s);
    // Runs of one pixel back to back, as the ground picture is made, with
    // pixels of every value; one run of two among them; one cut off.
    std::vector<uint8_t> ones;
    for (size_t k = 0; k < len; ++k) ones.insert(ones.end(), {0xC1, static_cast<uint8_t>(255 - k * 13)});
    streams.push_back(ones);
    ones.insert(ones.end(), {5, 6, 0xC1, 0xC1, 0xC1});
    streams.push_back(ones);
    if (len > 9) ones[2 * 9] = 0xC2;
    streams.push_back(ones);
  }
  for (const std::vector<uint8_t>& stream : streams) {
    std::vector<uint8_t> padded = stream;
    for (int k = 0; k < 20; ++k) padded.insert(padded.end(), {0xC1, 0x77});  // what follows the stream in memory
    for (unsigned count : {0u, 1u, 15u, 16u, 17u, 40u, 101u, 300u}) {
      std::vector<uint8_t> plain(310, 0xEE), stretches(310, 0xEE);
      DecodeRunsPlain(padded.data(), stream.size(), plain.data(), count);
      DecodeRuns(padded.data(), stream.size(), stretches.data(), count);
      ASSERT_EQ(stretches, plain) << "stream of " << stream.size() << " bytes, " << count << " pixels";
    }
  }
}

// Loads that find their pixels remembered give what decoding the file gives:
// the same bytes again (a decoding that stopped short leaves the rest of the
// buffer as it was), the same bytes with another pixel count, bytes changed
// in one place or in length, and a file loaded again after more pictures
// than are kept came in between.
TEST(GfxPcxTest, RememberedPicturesAreTheFilesPixels) {
  ScratchDir dir;
  remember_pictures(true);
  const std::vector<uint8_t> runs = {0xC3, 200, 7, 0xC2, 9, 191};
  std::vector<uint8_t> changed = runs;
  changed[4] = 10;
  const std::vector<uint8_t> cut = {1, 2, 0xC5};  // two pixels, then a run without its value
  struct Load {
    const char* what;
    std::vector<uint8_t> stream;
    unsigned count;
  };
  std::vector<Load> loads = {
      {"first", runs, 7},         {"again", runs, 7},        {"fewer pixels", runs, 4},
      {"one byte changed", changed, 7}, {"longer", {0xC3, 200, 7, 0xC2, 9, 191, 5}, 7},
      {"stops short", cut, 6},    {"stops short again", cut, 6}};
  for (int k = 0; k < 9; ++k) loads.push_back({"another picture", {static_cast<uint8_t>(k), 0xC2, 3}, 7});
  loads.push_back({"after others", runs, 7});
  uint8_t untouched = 0xE0;  // another at each load: stale bytes copied would show
  for (const Load& load : loads) {
    ++untouched;
    std::vector<uint8_t> file = pcx_file(load.stream);
    file.resize(128 + load.stream.size());  // no palette: the bytes after the header are the stream
    write_bytes("p.pcx", file);
    std::vector<uint8_t> expected(8, untouched), loaded(8, untouched);
    DecodeRunsPlain(load.stream.data(), load.stream.size(), expected.data(), load.count);
    ASSERT_EQ(LoadPCX("p.pcx", loaded.data(), 0, 0, load.count), 1) << load.what;
    EXPECT_EQ(loaded, expected) << load.what;
  }
  remember_pictures(true);
}

TEST(GfxPcxTest, ShorterThanHeaderDecodesNothing) {
  ScratchDir dir;
  write_bytes("tiny.pcx", {0xC5, 1, 2});
  uint8_t dest[4] = {9, 9, 9, 9};
  global_palette[0] = 33;
  EXPECT_EQ(LoadPCX("tiny.pcx", dest, 0, 256, 4), 1);
  EXPECT_EQ(dest[0], 9);
  EXPECT_EQ(global_palette[0], 33);  // too short to hold a palette
}

TEST(GfxPcxTest, MissingFileChangesNothing) {
  ScratchDir dir;
  uint8_t dest[4] = {9, 9, 9, 9};
  std::memset(global_palette, 7, 768);
  EXPECT_EQ(LoadPCX("none.pcx", dest, 0, 256, 4), 0);
  EXPECT_EQ(dest[3], 9);
  for (uint8_t b : global_palette) ASSERT_EQ(b, 7);
}

TEST(GfxPcxTest, PaletteRangeIsHalfOpenAndScaledToSixBits) {
  ScratchDir dir;
  // Entry e = (e, e + 1, e + 2): entry 0 is 0,1,2 and entry 253 is 253,254,255.
  write_bytes("p.pcx", pcx_file({1}));
  uint8_t dest[1];
  std::memset(global_palette, 99, 768);
  LoadPCX("p.pcx", dest, 0, 1, 1);
  EXPECT_EQ(global_palette[0], 0);
  EXPECT_EQ(global_palette[2], 0);  // 2 / 4
  EXPECT_EQ(global_palette[3], 99);  // entry 1 is outside [0, 1)

  std::memset(global_palette, 99, 768);
  LoadPCX("p.pcx", dest, 253, 254, 1);
  EXPECT_EQ(global_palette[253 * 3 + 0], 63);  // 253 / 4
  EXPECT_EQ(global_palette[253 * 3 + 2], 63);  // 255 / 4
  EXPECT_EQ(global_palette[252 * 3 + 2], 99);
  EXPECT_EQ(global_palette[254 * 3], 99);

  std::memset(global_palette, 99, 768);
  LoadPCX("p.pcx", dest, 40, 40, 1);  // first = last: no entry
  LoadPCX("p.pcx", dest, 50, 10, 1);  // reversed: no entry
  for (uint8_t b : global_palette) ASSERT_EQ(b, 99);

  LoadPCX("p.pcx", dest, 255, 1000, 1);  // kept inside the 256 entries
  EXPECT_EQ(global_palette[255 * 3], 255 / 4);
}

TEST(GfxPcxTest, PaletteFileIsAnyFileEndingInPalette) {
  ScratchDir dir;
  // 768 bytes and nothing else: the "pixels" run into the palette, and the
  // palette is still the file's last 768 bytes.
  std::vector<uint8_t> pal;
  for (int i = 0; i < 768; ++i) pal.push_back(static_cast<uint8_t>(4 * (i % 64)));
  write_bytes("x.pal", pal);
  uint8_t scratch[16];
  LoadPCX("x.pal", scratch, 0, 256, sizeof scratch);
  for (int i = 0; i < 768; ++i) ASSERT_EQ(global_palette[i], i % 64) << i;
}

std::vector<uint8_t> frame_file(uint8_t value, size_t size = kFrameFileSize) {
  return std::vector<uint8_t>(size, value);
}

TEST(GfxFramesTest, StoreTakesTenFilesAtMost) {
  ScratchDir dir;
  PictureBuffers buffers;
  for (int k = 0; k < 11; ++k)
    write_bytes("f" + std::to_string(k) + ".frm", frame_file(static_cast<uint8_t>(k + 1)));
  for (int k = 0; k < 10; ++k) {
    EXPECT_EQ(LoadFrames(("f" + std::to_string(k) + ".frm").c_str()), 1);
    EXPECT_EQ(SpriteStack, (k + 1) * kFrameFileSize);
  }
  EXPECT_EQ(LoadFrames("f10.frm"), 0);
  EXPECT_EQ(SpriteStack, 10 * kFrameFileSize);
  EXPECT_EQ(Sprites[9 * kFrameFileSize + kFrameFileSize - 1], 10);
  EXPECT_EQ(Sprites[10 * kFrameFileSize], 0);  // the eleventh slot stays empty
  EXPECT_TRUE(buffers.guards_intact());
}

TEST(GfxFramesTest, MissingFileShiftsLaterFilesDown) {
  ScratchDir dir;
  PictureBuffers buffers;
  write_bytes("man0.frm", frame_file(1));
  write_bytes("axe1.frm", frame_file(3));
  EXPECT_EQ(LoadFrames("man0.frm"), 1);
  EXPECT_EQ(LoadFrames("axe0.frm"), 0);
  EXPECT_EQ(LoadFrames("axe1.frm"), 1);
  EXPECT_EQ(SpriteStack, 2 * kFrameFileSize);
  EXPECT_EQ(Sprites[kFrameFileSize], 3);  // axe1 in slot 1
}

// Loading a frame file notes each frame's rows that Blit draws, in the
// frame's place in the store; loading frame 0 again starts afresh.
TEST(GfxFramesTest, LoadingNotesTheRowsBlitDraws) {
  ScratchDir dir;
  PictureBuffers buffers;
  std::vector<uint8_t> first_file(kFrameFileSize, 0), second_file(kFrameFileSize, 0);
  for (int v = 10; v <= 12; ++v) first_file[v * 40 + 20] = 9;  // frame 0: rows 10 .. 12
  first_file[31 * 1600 + 39 * 40 + 37] = 9;                      // frame 31: row 39
  second_file[1600 + 38] = 9;                                     // frame 1: only a column never drawn
  write_bytes("a.frm", first_file);
  write_bytes("b.frm", second_file);
  ASSERT_EQ(LoadFrames("a.frm"), 1);
  ASSERT_EQ(LoadFrames("b.frm"), 1);
  struct Want {
    int frame, first, last;
  };
  for (const Want& w : {Want{0, 10, 12}, Want{1, 40, -1}, Want{31, 39, 39}, Want{32, 40, -1}, Want{33, 40, -1}}) {
    int first = 0, last = 0;
    ASSERT_TRUE(NotedFrameRows(Sprites + w.frame * 1600, first, last)) << "frame " << w.frame;
    EXPECT_EQ(first, w.first) << "frame " << w.frame;
    EXPECT_EQ(last, w.last) << "frame " << w.frame;
  }
  int first = 0, last = 0;
  EXPECT_FALSE(NotedFrameRows(Sprites + 64 * 1600, first, last));  // not loaded
  SpriteStack = 0;
  ASSERT_EQ(LoadFrames("b.frm"), 1);
  EXPECT_FALSE(NotedFrameRows(Sprites + 32 * 1600, first, last));  // forgotten with the store
  ASSERT_TRUE(NotedFrameRows(Sprites + 1600, first, last));
  EXPECT_GT(first, last);
}

TEST(GfxFramesTest, ShortAndLongFilesTakeExactlyOneSlot) {
  ScratchDir dir;
  PictureBuffers buffers;
  std::memset(Sprites, 0x77, kFrameFileSize * 2);
  write_bytes("short.frm", frame_file(5, 100));
  write_bytes("long.frm", frame_file(6, kFrameFileSize + 5000));
  EXPECT_EQ(LoadFrames("short.frm"), 1);
  EXPECT_EQ(Sprites[99], 5);
  EXPECT_EQ(Sprites[100], 0x77);  // the rest of the slot keeps its bytes
  EXPECT_EQ(LoadFrames("long.frm"), 1);
  EXPECT_EQ(SpriteStack, 2 * kFrameFileSize);
  EXPECT_EQ(Sprites[2 * kFrameFileSize], 0);
  EXPECT_TRUE(buffers.guards_intact());
}

}  // namespace
