// The status line as it stands in the finished frame: the health and stamina
// bars (one column per point) and the kill counter, at the values where what
// the player sees changes.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "game/level.h"
#include "game/world.h"
#include "game_fixture.h"
#include "graphics/font.h"

namespace {

constexpr int kHealthFilled = 64, kHealthEmpty = 65, kStaminaEmpty = 67, kStaminaFilled = 68;
constexpr uint8_t kInk = 7;  // a colour neither the ground, the blood nor the squares use

class StatusLineTest : public GameWorld {
 protected:
  void SetUp() override {
    GameWorld::SetUp();
    EmptyField();
    std::memcpy(saved_font_, __font, sizeof saved_font_);
    // Glyph g lights only pixel g % 30 of its cell: the ten digits (glyphs
    // 26..35) light ten different pixels, so a cell tells its digit.
    std::memset(__font, 0, sizeof __font);
    for (int g = 0; g < 48; ++g) __font[g * 30 + g % 30] = 1;
    FontColor = kInk;
    transparent_font = 1;
    wsx = wsy = 0;  // the whole grid, as the font's loading leaves it
    wex = 64;
    wey = 33;
    timer = 1;  // no stamina point comes back in this frame
  }
  void TearDown() override {
    std::memcpy(__font, saved_font_, sizeof saved_font_);
    FontColor = 255;
    GameWorld::TearDown();
  }

  // Columns of the bar on rows first..first+2 that are drawn in `filled`;
  // every column of the three rows must agree and be filled or empty.
  int bar_columns(int first_row, int filled, int empty) const {
    int n = 0;
    for (int x = 0; x < 100; ++x) {
      const uint8_t top = Virtual[first_row * 320 + 10 + x];
      for (int row = first_row; row < first_row + 3; ++row) {
        EXPECT_EQ(Virtual[row * 320 + 10 + x], top) << "column " << x << " row " << row;
      }
      EXPECT_TRUE(top == filled || top == empty) << "column " << x << " colour " << int{top};
      if (top == filled) {
        EXPECT_EQ(n, x) << "filled column after an empty one";
        ++n;
      }
    }
    return n;
  }

  // The digits in the cells from (column 2, row 1) on; '?' for a cell that
  // holds no single digit.
  std::string counter(int cells) const {
    std::string text;
    for (int c = 0; c < cells; ++c) {
      int lit = -1, count = 0;
      for (int p = 0; p < 30; ++p) {
        const int x = (2 + c) * 5 + p % 5, y = 6 + p / 5;
        if (Virtual[y * 320 + x] == kInk) {
          lit = p;
          ++count;
        }
      }
      char digit = '?';
      for (int d = 0; d < 10; ++d)
        if (count == 1 && lit == (26 + d) % 30) digit = static_cast<char>('0' + d);
      text += digit;
    }
    return text;
  }

  uint8_t saved_font_[1500];
};

TEST_F(StatusLineTest, BarsShowOneColumnPerPointUpToAHundred) {
  struct Case {
    int value, columns;
  } cases[] = {{0, 0}, {1, 1}, {37, 37}, {99, 99}, {100, 100}, {-5, 0}};
  for (const Case& c : cases) {
    player.health = c.value;
    player.stamina = c.value;
    LevelFrame();
    ASSERT_EQ(player.health, c.value);
    ASSERT_EQ(player.stamina, c.value);
    EXPECT_EQ(bar_columns(190, kHealthFilled, kHealthEmpty), c.columns) << "health " << c.value;
    EXPECT_EQ(bar_columns(194, kStaminaFilled, kStaminaEmpty), c.columns) << "stamina " << c.value;
  }
}

TEST_F(StatusLineTest, KillCounterShowsKillsOrTheMorveksLeftInFourDigits) {
  struct Case {
    int total, killed;
    const char* shown;
  } cases[] = {
      {60, 0, "0060"},   {60, 59, "0001"},  {60, 60, "0000"},  {594, 37, "0557"},
      {-1, 0, "0000"},   {-1, 9, "0009"},   {-1, 10, "0010"},  {-1, 9999, "9999"},
  };
  for (const Case& c : cases) {
    morvek_total = c.total;
    morvek_kuolo = c.killed;
    LevelFrame();
    EXPECT_EQ(counter(4), c.shown) << c.total << " " << c.killed;
  }
}

}  // namespace
