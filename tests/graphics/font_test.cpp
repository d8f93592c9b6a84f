// The bitmap font: loading, the character-to-glyph table, colour codes, the
// wrap rules of the two print operations, the cursor limits and the text
// entry field.
#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <string>

#include "graphics/font.h"
#include "support/gfx_fixtures.h"

using gfx_test::PictureBuffers;
using gfx_test::ScratchDir;
using gfx_test::write_bytes;


namespace {

// Glyph g of the test font lights pixel 29 and the pixels 0..5 that spell
// g + 1 in binary, so every glyph can be told from the cells it is drawn in.
bool test_glyph_lit(int g, int pixel) {
  if (pixel == 29) return true;
  return pixel < 6 && (((g + 1) >> pixel) & 1);
}

std::vector<uint8_t> test_font_file() {
  std::vector<uint8_t> file(1440 + 60, 0);  // bytes after 1440 are ignored
  for (int g = 0; g < 48; ++g)
    for (int p = 0; p < 30; ++p) file[g * 30 + p] = test_glyph_lit(g, p) ? 0x80 : 0;
  std::fill(file.begin() + 1440, file.end(), 1);
  return file;
}

uint8_t* cell(int column, int row) { return Virtual + row * 6 * 320 + column * 5; }

// The glyph shown in a cell: lit pixels are those not equal to `background`;
// -1 for an empty cell, -2 for one that shows no glyph of the test font.
int glyph_in(int column, int row, uint8_t background) {
  const uint8_t* p = cell(column, row);
  bool lit[30];
  bool any = false;
  for (int i = 0; i < 30; ++i) any |= lit[i] = p[(i / 5) * 320 + i % 5] != background;
  if (!any) return -1;
  for (int g = 0; g < 48; ++g) {
    bool same = true;
    for (int i = 0; i < 30; ++i) same &= lit[i] == test_glyph_lit(g, i);
    if (same) return g;
  }
  return -2;
}

// The colour of a cell's lit pixel 29 (always lit in the test font).
uint8_t ink_in(int column, int row) { return cell(column, row)[5 * 320 + 4]; }

// Buffers, a loaded test font and the state the game starts with.
class FontTest : public testing::Test {
 protected:
  void SetUp() override {
    std::memset(__font, 0, sizeof __font);
    {
      ScratchDir dir;
      write_bytes("text.frm", test_font_file());
      ASSERT_EQ(cloadfont("text.frm"), 1);
    }
    FontColor = 255;
    transparent_font = 1;
  }
  void TearDown() override { EXPECT_TRUE(buffers.guards_intact()); }
  PictureBuffers buffers;
};

TEST_F(FontTest, LoadMarksLitBytesAndBlanksGlyph48) {
  for (int i = 0; i < 1440; ++i) ASSERT_EQ(__font[i], test_glyph_lit(i / 30, i % 30) ? 10 : 0);
  for (int i = 1440; i < 1500; ++i) ASSERT_EQ(__font[i], 0);
  EXPECT_EQ(wex, 64);
  EXPECT_EQ(wey, 33);
}

TEST_F(FontTest, LoadKeepsTableBytesWhereTheFileHasZeroOrEnds) {
  ScratchDir dir;
  std::memset(__font, 3, sizeof __font);
  write_bytes("short.frm", {0, 5, 0});
  csetview(3, 3, 9, 9);
  EXPECT_EQ(cloadfont("short.frm"), 1);
  EXPECT_EQ(__font[0], 3);
  EXPECT_EQ(__font[1], 10);
  EXPECT_EQ(__font[100], 3);      // past the file's end
  EXPECT_EQ(__font[48 * 30], 0);  // glyph 48 is always blank
  EXPECT_EQ(wsx, 0);
  EXPECT_EQ(ctx, 0);

  csetview(3, 3, 9, 9);
  EXPECT_EQ(cloadfont("missing.frm"), 0);
  EXPECT_EQ(__font[0], 3);  // the table keeps its glyphs
  EXPECT_EQ(wex, 64);       // the window is reset all the same
  EXPECT_EQ(cty, 0);
}

TEST_F(FontTest, CharacterToGlyph) {
  const std::pair<int, int> cases[] = {
      {'A', 0},  {'a', 0},  {'Z', 25}, {'z', 25},   {'0', 26}, {'9', 35}, {'.', 36},
      {',', 37}, {'!', 38}, {'?', 39}, {'-', 40},   {':', 41}, {'(', 42}, {')', 43},
      {'\'', 44}, {'%', -1}, {'@', -1}, {' ', -1}, {'#', -1}, {200, -1}, {14, 36},  // 14 | 32 is "."
  };
  for (auto [code, glyph] : cases) {
    std::memset(Virtual, 0, 65536);
    clocate(3, 4);
    coutchar(code);
    EXPECT_EQ(glyph_in(3, 4, 0), glyph) << "code " << code;
    EXPECT_EQ(ctx, 3);  // coutchar does not move the cursor
  }
}

TEST_F(FontTest, TransparentAndOpaqueCells) {
  std::memset(Virtual, 7, 65536);
  clocate(1, 1);
  coutchar(' ');
  EXPECT_EQ(glyph_in(1, 1, 7), -1);  // transparent: nothing drawn
  FontColor = 9;
  coutchar('b');
  EXPECT_EQ(glyph_in(1, 1, 7), 1);
  EXPECT_EQ(cell(1, 1)[2], 7);  // unlit pixel of "b" left as it was
  transparent_font = 0;
  coutchar(' ');
  EXPECT_EQ(glyph_in(1, 1, 0), -1);  // opaque: the whole cell painted 0
  coutchar('b');
  EXPECT_EQ(glyph_in(1, 1, 0), 1);
  EXPECT_EQ(ink_in(1, 1), 9);
}

TEST_F(FontTest, ColourCodes) {
  couttext("@25ab");
  EXPECT_EQ(FontColor, 25);
  EXPECT_EQ(ink_in(0, 0), 25);
  EXPECT_EQ(ctx, 2);  // the code takes no cell
  forcetext("@07x@99", 0, 5);
  EXPECT_EQ(ink_in(0, 5), 7);
  EXPECT_EQ(FontColor, 99);
  // A code cut short by the end of the string ends the printing there.
  clocate(0, 2);
  couttext("ab@1");
  EXPECT_EQ(FontColor, 99);
  EXPECT_EQ(ctx, 2);
  forcetext("c@", 0, 3);
  EXPECT_EQ(glyph_in(0, 3, 0), 2);
  EXPECT_EQ(FontColor, 99);
}

TEST_F(FontTest, CouttextWrapsWordsAndLines) {
  // The space and the next word (n = 5) do not fit before column 62.
  clocate(60, 0);
  couttext("ab cdef");
  EXPECT_EQ(glyph_in(60, 0, 0), 0);
  EXPECT_EQ(glyph_in(61, 0, 0), 1);
  EXPECT_EQ(glyph_in(62, 0, 0), -1);
  EXPECT_EQ(glyph_in(0, 1, 0), 2);  // "c" starts the next row
  EXPECT_EQ(ctx, 4);
  EXPECT_EQ(cty, 1);

  // Without spaces a row holds 63 characters, columns 0 to 62.
  std::memset(Virtual, 0, 65536);
  clocate(0, 5);
  couttext(std::string(64, 'k').c_str());
  EXPECT_EQ(glyph_in(62, 5, 0), 10);
  EXPECT_EQ(glyph_in(63, 5, 0), -1);
  EXPECT_EQ(glyph_in(0, 6, 0), 10);
  EXPECT_EQ(ctx, 1);

  // A word longer than any line is not moved to a new line.
  clocate(50, 8);
  couttext((" " + std::string(70, 'x')).c_str());
  EXPECT_EQ(glyph_in(51, 8, 0), 23);

  // Line feed, code 156 (drawn blank, no advance), and past row 33 to row 0.
  clocate(5, 33);
  couttext("a\nb\x9c");
  EXPECT_EQ(glyph_in(5, 33, 0), 0);
  EXPECT_EQ(glyph_in(0, 0, 0), 1);
  EXPECT_EQ(ctx, 1);
  EXPECT_EQ(cty, 0);
}

TEST_F(FontTest, ForcetextClampsAtLastRowAndKeepsCursor) {
  clocate(7, 9);
  forcetext("a\nb\nc", 0, 32);
  EXPECT_EQ(glyph_in(0, 32, 0), 0);
  EXPECT_EQ(glyph_in(0, 33, 0), 2);  // "c" overprints "b" on row 33
  EXPECT_EQ(glyph_in(0, 0, 0), -1);
  EXPECT_EQ(ctx, 7);
  EXPECT_EQ(cty, 9);
  // Wraps when the column reaches wex (64), not before, and not on words.
  forcetext("ab cd", 62, 20);
  EXPECT_EQ(glyph_in(63, 20, 0), 1);
  EXPECT_EQ(glyph_in(1, 21, 0), 2);
}

// Plain printing reads no codes: "@" and a line feed take one cell each on
// the same row, the colour stays, and the cursor is left where it was.
TEST_F(FontTest, ForceplainPrintsEveryByteAsOneCell) {
  clocate(7, 9);
  FontColor = 100;
  forceplain("a@12b\nc\x01" "d", 10, 4);
  const int want[] = {0, -1, 27, 28, 1, -1, 2, -1, 3};
  for (int i = 0; i < 9; ++i) EXPECT_EQ(glyph_in(10 + i, 4, 0), want[i]) << i;
  for (int column = 0; column < 64; ++column) EXPECT_EQ(glyph_in(column, 5, 0), -1) << column;
  EXPECT_EQ(ink_in(18, 4), 100);
  EXPECT_EQ(FontColor, 100);
  EXPECT_EQ(ctx, 7);
  EXPECT_EQ(cty, 9);
  // Nothing past the grid's edges (the guards are checked in TearDown).
  forceplain(std::string(100, 'w').c_str(), 40, 33);
  forceplain("abc", -2, 0);
  EXPECT_EQ(glyph_in(0, 0, 0), 2);
}

TEST_F(FontTest, ClocateLimitsToWindow) {
  struct Case {
    int column, row, want_x, want_y;
  };
  const Case cases[] = {{-1, 5, 64, 5}, {3, 4, 3, 4}, {70, 40, 64, 33}, {5, -2, 5, 33}};
  for (const Case& c : cases) {
    clocate(c.column, c.row);
    int x, y;
    getcoords(&x, &y);
    EXPECT_EQ(x, c.want_x);
    EXPECT_EQ(y, c.want_y);
  }
  csetview(10, 5, 20, 15);
  EXPECT_EQ(ctx, 10);
  EXPECT_EQ(cty, 5);
  clocate(2, 2);
  EXPECT_EQ(ctx, 10);
  EXPECT_EQ(cty, 5);
}

// No window or position makes text write outside the frame and its margin.
TEST_F(FontTest, NothingIsDrawnOutsideTheFrameBuffer) {
  clocate(-1, 33);  // column 64
  coutchar('a');
  csetview(0, 0, 500, 500);
  forcetext(std::string(300, 'w').c_str(), 40, 33);
  clocate(200, 200);
  couttext(std::string(3000, 'w').c_str());
  forcetext("abc", -3, -1);
  // Guards are checked in TearDown; the visible cell (63, 33) was drawn.
  EXPECT_EQ(glyph_in(63, 33, 0), 22);
}

struct InputCase {
  const char* what;
  const char* script;  // the keys typed, as the headless host's script
  std::string result;
};

void PrintTo(const InputCase& c, std::ostream* os) { *os << c.what; }

class FontInputTest : public FontTest, public testing::WithParamInterface<InputCase> {};

TEST_P(FontInputTest, EditsTheLine) {
  const InputCase& c = GetParam();
  gfx_test::Console console(c.script);
  std::memset(Virtual, 0, 65536);
  char buffer[17];
  std::memset(buffer, 'Z', sizeof buffer);
  cinput(22, 12, buffer, 16);
  EXPECT_EQ(std::string(buffer), c.result);
  EXPECT_EQ(transparent_font, 1);
  EXPECT_EQ(FontColor, 255);  // an "@" typed is no colour code
  // The field shows what was typed, opaque, with no cursor block left.
  for (size_t i = 0; i < c.result.size(); ++i)
    EXPECT_EQ(glyph_in(22 + static_cast<int>(i), 12, 0), c.result[i] == '@' ? -1 : (c.result[i] | 32) - 'a') << i;
  // (The cell that took the Enter keeps what it showed before.)
  for (int column = 23 + static_cast<int>(c.result.size()); column < 38; ++column)
    EXPECT_EQ(glyph_in(column, 12, 0), -1) << column;
}

INSTANTIATE_TEST_SUITE_P(
    Keys, FontInputTest,
    testing::Values(
        InputCase{"enter_only", "press enter", ""},
        InputCase{"backspace_in_line", "type abc\npress backspace\ntype d\npress enter", "abd"},
        InputCase{"backspace_at_start", "press backspace\npress backspace\ntype x\npress enter",
                  "x"},
        InputCase{"backspace_to_start",
                  "type ab\npress backspace\npress backspace\npress backspace\ntype c\n"
                  "press enter",
                  "c"},
        // 20 characters: the first 15 stay, the last cell keeps the latest,
        // and Enter typed there ends the line after the first 15.
        InputCase{"full_field", "type abcdefghijklmnopqrst\npress enter", "abcdefghijklmno"},
        // Upper and lower case share glyphs; the result keeps what was typed.
        InputCase{"shifted", "type aB\npress enter", "aB"},
        // Keys without a character (0 and a scan code) type nothing.
        InputCase{"extended_keys", "type a\npress left\npress f1\ntype b\npress enter", "ab"},
        // Control characters (Ctrl+Enter's line feed, Escape, Tab) are not
        // taken; "@" is a character, echoed as one.
        InputCase{"control_characters",
                  "type a\ndown ctrl\npress enter\nup ctrl\npress esc\npress tab\ntype b\npress enter", "ab"},
        InputCase{"colour_code_typed", "type a@b\npress enter", "a@b"}),
    [](const testing::TestParamInfo<InputCase>& info) { return std::string(info.param.what); });

TEST_F(FontTest, InputFieldAtTheGridsEdgeStaysInTheBuffer) {
  gfx_test::Console console("type abc\npress enter");
  char buffer[33];
  cinput(60, 33, buffer, 32);
  EXPECT_EQ(std::string(buffer), "abc");
}

}  // namespace
