/*
 * Tests for VGA setup, palette writing, palette fades, retrace waiting and copying the frame store
 * to video memory, all run on the simulated machine of MachineFixture. Each test starts with
 * InitVGA already done and ends with DeinitVGA. The palettes() helper turns the recorded DAC port
 * writes back into whole palettes: one palette for each index write, holding the data bytes that
 * follow it.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "graphics/graphics.h"
#include "support/machine_fixture.h"

namespace {

struct GraphicsScreenTest : MachineFixture {
  void SetUp() override {
    MachineFixture::SetUp();
    ASSERT_EQ(InitVGA(), 1);
  }
  void TearDown() override {
    DeinitVGA();
    MachineFixture::TearDown();
  }
  // The 768 DAC bytes of each SetPal among the recorded writes.
  static std::vector<std::vector<uint8_t>> palettes(const PortRecorder& r) {
    std::vector<std::vector<uint8_t>> out;
    for (const auto& w : r.writes) {
      if (w.port == 0x3C8) {
        // Every palette must begin at DAC index 0; data bytes written before any index write are
        // dropped.
        EXPECT_EQ(w.value, 0);
        out.emplace_back();
      } else if (w.port == 0x3C9 && !out.empty()) {
        out.back().push_back(w.value);
      }
    }
    return out;
  }
};

TEST_F(GraphicsScreenTest, InitVgaSetsGraphicsModeWithBlackPaletteAndEmptyFrameStore) {
  EXPECT_EQ(pc::display_mode(), 0x13);
  for (int i = 0; i < 768; ++i) ASSERT_EQ(pc::display_dac()[i], 0) << i;
  EXPECT_EQ(SpriteStack, 0);
  // A nonzero SpriteStack shows that the later InitVGA resets it rather than keeping it.
  SpriteStack = 51200;
  DeinitVGA();
  EXPECT_EQ(pc::display_mode(), 3);
  EXPECT_EQ(Virtual, nullptr);
  ASSERT_EQ(InitVGA(), 1);
  EXPECT_EQ(SpriteStack, 0);
}

TEST_F(GraphicsScreenTest, SetPalScalesEveryComponentAndCapsTheLevel) {
  // Every 6-bit value turns up as a component, so each one is checked against (i % 64) * level /
  // 256 with integer division.
  for (int i = 0; i < 768; ++i) global_palette[i] = static_cast<uint8_t>(i % 64);
  struct Case {
    int level;
    int divisor_check;  // expected value of component 63: 63 * min(level,256) / 256
  } cases[] = {{0, 0}, {4, 0}, {128, 31}, {255, 62}, {256, 63}, {300, 63}, {1000, 63}};
  for (const Case& c : cases) {
    SetPal(c.level);
    // Levels above 256 are capped, so 300 and 1000 give full brightness: 63 * 256 / 256 = 63,
    // while level 4 gives 63 * 4 / 256 = 0.
    int l = c.level > 256 ? 256 : c.level;
    for (int i = 0; i < 768; ++i)
      ASSERT_EQ(pc::display_dac()[i], (i % 64) * l / 256) << "level " << c.level << " byte " << i;
    EXPECT_EQ(pc::display_dac()[63], c.divisor_check);
  }
}

// SetPal's one string of bytes and the plain outp a byte give the same DAC
// and index, for levels below 0, at 0, between, at 256 and above, over
// components that use bits above the sixth.
TEST_F(GraphicsScreenTest, SetPalIsTheSameAsOneOutpAByte) {
  // i * 7 + 3 sets bits above the sixth, so both paths must treat those bits the same way.
  for (int i = 0; i < 768; ++i) global_palette[i] = static_cast<uint8_t>(i * 7 + 3);
  for (int level : {-1000, -4, 0, 1, 4, 128, 255, 256, 257, 100000}) {
    outp(0x3C8, 77);
    SetPalPlain(level);
    const std::vector<uint8_t> want(pc::display_dac(), pc::display_dac() + 768);
    const uint8_t want_index = inp(0x3C8);
    // The index and the DAC are changed first, so a matching result can't be left over from the
    // plain run.
    outp(0x3C8, 200);
    for (int i = 0; i < 768; ++i) outp(0x3C9, 0x15);
    SetPal(level);
    EXPECT_EQ(std::vector<uint8_t>(pc::display_dac(), pc::display_dac() + 768), want) << "level " << level;
    EXPECT_EQ(inp(0x3C8), want_index) << "level " << level;
  }
}

TEST_F(GraphicsScreenTest, SetPalWritesIndexZeroThen768Bytes) {
  std::memset(global_palette, 63, sizeof global_palette);
  PortRecorder dac(0x3C8, 2);
  SetPal(300);
  SetPal(0);
  auto p = palettes(dac);
  ASSERT_EQ(p.size(), 2u);
  ASSERT_EQ(p[0].size(), 768u);
  ASSERT_EQ(p[1].size(), 768u);
  EXPECT_EQ(p[0], std::vector<uint8_t>(768, 63));  // same as SetPal(256)
  EXPECT_EQ(p[1], std::vector<uint8_t>(768, 0));
}

TEST_F(GraphicsScreenTest, FadesWrite65PalettesOnePerRetrace) {
  std::memset(global_palette, 63, sizeof global_palette);
  struct Case {
    void (*fade)();
    int first, last, step;
  } cases[] = {{fadein, 0, 256, 4}, {fadeout, 256, 0, -4}};
  for (const Case& c : cases) {
    PortRecorder dac(0x3C8, 2);
    uint64_t before = pc::display_retraces();
    c.fade();
    EXPECT_EQ(pc::display_retraces() - before, 65u);
    auto p = palettes(dac);
    ASSERT_EQ(p.size(), 65u);
    for (int k = 0; k < 65; ++k) {
      int level = c.first + k * c.step;
      // Component 63 scaled at this step; for example, fadein step 32 is level 128, giving 63 *
      // 128 / 256 = 31.
      ASSERT_EQ(p[k][0], 63 * level / 256) << "step " << k;
    }
    // Checks that each case's stated last level is where its 64 steps end.
    EXPECT_EQ(c.last, c.first + 64 * c.step);
  }
}

TEST_F(GraphicsScreenTest, VtWaitInsideARetraceWaitsForTheNextOne) {
  // After the first wait the beam is inside a retrace, so the second wait has to skip the rest of
  // it and wait a whole frame period.
  VTWait();
  ASSERT_TRUE(pc::display_in_retrace());
  uint64_t n = pc::display_retraces();
  pc::Time start = pc::now();
  VTWait();
  EXPECT_EQ(pc::display_retraces(), n + 1);
  EXPECT_TRUE(pc::display_in_retrace());
  EXPECT_NEAR(static_cast<double>(pc::now() - start), static_cast<double>(pc::kFramePeriod), 1.0);
}

TEST_F(GraphicsScreenTest, UpdateShowsTheFirst64000BytesOnly) {
  uint8_t* video = pc::linear(pc::kVideoMemory);
  // The 0xEE fill covers the whole 64 KiB window, so any byte written past 64000 shows up.
  std::memset(video, 0xEE, 0x10000);
  for (int i = 0; i < kVirtualSize; ++i) Virtual[i] = static_cast<uint8_t>(i * 7);
  Update();
  EXPECT_EQ(std::memcmp(video, Virtual, 64000), 0);
  for (int i = 64000; i < 0x10000; ++i) ASSERT_EQ(video[i], 0xEE) << i;
}

}  // namespace
