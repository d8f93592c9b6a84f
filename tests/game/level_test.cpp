// The level's set-up of the ground, the blood layer and the palette of play.
#include <gtest/gtest.h>

#include <cstring>

#include "game/level.h"
#include "game/world.h"
#include "support/gfx_fixtures.h"

using gfx_test::pcx_file;
using gfx_test::PictureBuffers;
using gfx_test::ScratchDir;
using gfx_test::write_bytes;

namespace {

// Palette of play: the ranges of each file, the fixed entries, the blood
// colour by the gore option, and what is left of the title's palette.
TEST(GfxLoadBGTest, AssemblesPaletteOfPlay) {
  for (int gore : {1, 0}) {
    ScratchDir dir;
    PictureBuffers buffers;
    // Each file's palette has every component of every entry equal to 4 * tag.
    auto flat = [](uint8_t tag, const std::vector<uint8_t>& pixels) {
      std::vector<uint8_t> file = pcx_file(gfx_test::rle(pixels));
      std::fill(file.end() - 768, file.end(), static_cast<uint8_t>(4 * tag));
      return file;
    };
    write_bytes("hero.pal", flat(1, {}));
    write_bytes("morvek.pal", flat(2, {}));
    write_bytes("blood.pcx", flat(3, std::vector<uint8_t>(256000, 66)));
    write_bytes("bgr.pcx", flat(4, std::vector<uint8_t>(256000, 200)));
    std::memset(global_palette, 50, 768);
    Gore_Flag = gore;
    EXPECT_EQ(LoadBG("bgr.pcx"), 1);
    auto entry = [](int e) {
      return std::vector<int>{global_palette[e * 3], global_palette[e * 3 + 1],
                              global_palette[e * 3 + 2]};
    };
    EXPECT_EQ(entry(0), (std::vector<int>{0, 0, 0}));
    EXPECT_EQ(entry(1), (std::vector<int>{1, 1, 1}));
    EXPECT_EQ(entry(31), (std::vector<int>{1, 1, 1}));
    EXPECT_EQ(entry(32), (std::vector<int>{2, 2, 2}));
    EXPECT_EQ(entry(63), (std::vector<int>{2, 2, 2}));
    EXPECT_EQ(entry(64), (std::vector<int>{0, 63, 32}));
    EXPECT_EQ(entry(65), (std::vector<int>{63, 0, 0}));
    EXPECT_EQ(entry(66), gore ? (std::vector<int>{23, 32, 20}) : (std::vector<int>{44, 5, 5}));
    EXPECT_EQ(entry(67), (std::vector<int>{63, 0, 0}));
    EXPECT_EQ(entry(68), (std::vector<int>{12, 16, 38}));
    EXPECT_EQ(entry(69), (std::vector<int>{50, 50, 50}));
    EXPECT_EQ(entry(175), (std::vector<int>{50, 50, 50}));
    EXPECT_EQ(entry(176), (std::vector<int>{3, 3, 3}));
    EXPECT_EQ(entry(191), (std::vector<int>{3, 3, 3}));
    EXPECT_EQ(entry(192), (std::vector<int>{4, 4, 4}));
    EXPECT_EQ(entry(255), (std::vector<int>{4, 4, 4}));
    EXPECT_EQ(Blood[255999], 66);
    EXPECT_EQ(Background[0], 200);
    EXPECT_EQ(Background[255999], 200);
    EXPECT_TRUE(buffers.guards_intact());
  }
  Gore_Flag = 1;
}

}  // namespace
