#include "graphics/font.h"

#include <cstdio>
#include <cstring>

#include "graphics/graphics.h"
#include "pc/disk.h"
#include "pc/keyboard.h"

uint8_t __font[1500];
int32_t FontColor = 255;
int32_t transparent_font = 1;
int32_t ctx = 0, cty = 0;
int32_t wsx = 0, wsy = 0, wex = 0, wey = 0;

namespace {

constexpr int kGlyphBytes = 30;
constexpr int kGlyphsInFile = 48;
constexpr int kBlankGlyph = 48;
constexpr int kCellWidth = 5;
constexpr int kCellHeight = 6;
constexpr int kScreenWidth = 320;
// Cells that fit in `Virtual` (frame plus margin): 64 columns, 34 rows.
constexpr int kGridColumns = 64;
constexpr int kGridRows = 34;

constexpr char kColourCode = '@';
constexpr int kLineFeed = 10;
constexpr int kBackspace = 8;
constexpr int kEnter = 13;
constexpr int kFirstPrintable = 32;
constexpr int kDelete = 127;
// Bytes at or below this are never drawn.
constexpr int kLastUndrawn = 20;
// Drawn (as the blank glyph) but does not advance the cursor.
constexpr int kNoAdvance = 156;

// Glyph of a character code; upper and lower case share glyphs because the
// lookup is made with bit 5 set.
int glyph_of(int code) {
  int c = (code & 0xFF) | 32;
  if (c >= 'a' && c <= 'z') return c - 'a';
  if (c >= '0' && c <= '9') return 26 + (c - '0');
  switch (c) {
    case '.': return 36;
    case ',': return 37;
    case '!': return 38;
    case '?': return 39;
    case '-': return 40;
    case ':': return 41;
    case '(': return 42;
    case ')': return 43;
    case '\'': return 44;
    default: return kBlankGlyph;
  }
}

// Pixel address of the top-left corner of cell (column, row), or nullptr when
// the cell does not lie within the frame and its margin: text is never
// written outside `Virtual`, whatever window or position a caller passes.
uint8_t* cell_pixels(int column, int row) {
  if (column < 0 || column >= kGridColumns || row < 0 || row >= kGridRows) return nullptr;
  return Virtual + row * kCellHeight * kScreenWidth + column * kCellWidth;
}

// Reads a colour code at `p` (pointing at the "@"): FontColor becomes the
// two digits' value, computed in 8 bits. Returns the number of characters the
// code takes, or 0 when the string ends within it, which ends the printing:
// nothing past the terminating NUL is read.
int colour_code(const char* p) {
  if (p[1] == '\0' || p[2] == '\0') return 0;
  FontColor = static_cast<uint8_t>((p[1] - 48) * 10 + (p[2] - 48));
  return 3;
}

// Length of the space at `p` and the word that follows it, up to the next
// space or the end of the string.
int word_length(const char* p) {
  int n = 1;
  while (p[n] != '\0' && p[n] != ' ') ++n;
  return n;
}

// XOR 255 over the 30 pixels of a cell: the block cursor of the entry field.
void invert_cell(int column, int row) {
  uint8_t* pixels = cell_pixels(column, row);
  if (!pixels) return;
  for (int y = 0; y < kCellHeight; ++y)
    for (int x = 0; x < kCellWidth; ++x) pixels[y * kScreenWidth + x] ^= 255;
}

// The console key read; a key without a character arrives as 0 followed by
// its scan code, and both are consumed here.
int read_character() {
  for (;;) {
    int code = getch();
    if (code != 0) return code & 0xFF;
    getch();
  }
}

// A key for the entry field: a character, Backspace or Enter; control
// characters are passed over, so the field only ever holds text.
int read_field_character() {
  for (;;) {
    const int code = read_character();
    if (code == kBackspace || code == kEnter) return code;
    if (code >= kFirstPrintable && code != kDelete) return code;
  }
}

// Draws `text` from cell (column, row) on, one cell a byte, no codes.
void print_plain(const char* text, int column, int row) {
  const int32_t saved_x = ctx, saved_y = cty;
  cty = row;
  for (ctx = column; *text; ++text, ++ctx)
    if (static_cast<uint8_t>(*text) > kLastUndrawn) coutchar(static_cast<uint8_t>(*text));
  ctx = saved_x;
  cty = saved_y;
}

}  // namespace

int cloadfont(const char* name) {
  wsx = 0;
  wsy = 0;
  wex = 64;
  wey = 33;
  ctx = 0;
  cty = 0;
  std::FILE* f = std::fopen(pc::disk::content_path(name).c_str(), "rb");
  if (!f) return 0;
  // A short file lights what it holds; the remaining glyph bytes are kept.
  for (int i = 0; i < kGlyphsInFile * kGlyphBytes; ++i) {
    int b = std::getc(f);
    if (b == EOF) break;
    if (b != 0) __font[i] = 10;
  }
  std::memset(__font + kBlankGlyph * kGlyphBytes, 0, kGlyphBytes);
  std::fclose(f);
  return 1;
}

void coutchar(int code) {
  uint8_t* pixels = cell_pixels(ctx, cty);
  if (!pixels) return;
  const uint8_t* glyph = __font + glyph_of(code) * kGlyphBytes;
  const uint8_t ink = static_cast<uint8_t>(FontColor);
  for (int y = 0; y < kCellHeight; ++y) {
    for (int x = 0; x < kCellWidth; ++x) {
      uint8_t& pixel = pixels[y * kScreenWidth + x];
      if (glyph[y * kCellWidth + x])
        pixel = ink;
      else if (!transparent_font)
        pixel = 0;
    }
  }
}

void couttext(const char* text) {
  const char* p = text;
  while (*p) {
    if (*p == kColourCode) {
      int taken = colour_code(p);
      if (!taken) return;
      p += taken;
      continue;
    }
    const int ch = static_cast<uint8_t>(*p);
    // A space before a word that would run past the line's end breaks the
    // line instead, unless the word could never fit on any line.
    bool line_break = false;
    if (ch == ' ') {
      const int n = word_length(p);
      line_break = static_cast<unsigned>(ctx + n) > static_cast<unsigned>(wex - 2) &&
                   static_cast<unsigned>(n) < static_cast<unsigned>(wex - wsx);
    }
    if (!line_break) {
      if (ch > 20) coutchar(ch);
      if (ch != kNoAdvance) ++ctx;
    }
    if (ctx > wex - 2 || ch == kLineFeed || line_break) {
      ctx = wsx;
      ++cty;
    }
    if (cty > wey) cty = wsy;
    ++p;
  }
}

void forcetext(const char* text, int column, int row) {
  const int32_t saved_x = ctx, saved_y = cty;
  int x = column, y = row;
  const char* p = text;
  while (*p) {
    if (*p == kColourCode) {
      int taken = colour_code(p);
      if (!taken) break;
      p += taken;
      continue;
    }
    const int ch = static_cast<uint8_t>(*p);
    if (ch > 20) {
      ctx = x;
      cty = y;
      coutchar(ch);
    }
    ++x;
    if (x == wex || ch == kLineFeed) {
      x = wsx;
      ++y;
    }
    // Further lines overprint the window's last row.
    if (y > wey) y = wey;
    ++p;
  }
  ctx = saved_x;
  cty = saved_y;
}

void forceplain(const char* text, int column, int row) { print_plain(text, column, row); }

void clocate(int column, int row) {
  // Unsigned comparisons: a negative value goes to the upper bound.
  if (static_cast<unsigned>(row) > static_cast<unsigned>(wey)) row = wey;
  if (static_cast<unsigned>(row) < static_cast<unsigned>(wsy)) row = wsy;
  if (static_cast<unsigned>(column) > static_cast<unsigned>(wex)) column = wex;
  if (static_cast<unsigned>(column) < static_cast<unsigned>(wsx)) column = wsx;
  ctx = column;
  cty = row;
}

void csetview(int x1, int y1, int x2, int y2) {
  wsx = x1;
  wsy = y1;
  wex = x2;
  wey = y2;
  ctx = x1;
  cty = y1;
}

void getcoords(int* column, int* row) {
  *column = ctx;
  *row = cty;
}

void cinput(int column, int row, char* buffer, int length) {
  if (length < 1) {
    if (length == 0) buffer[0] = '\0';
    return;
  }
  std::memset(buffer, ' ', static_cast<size_t>(length));
  buffer[length] = '\0';
  transparent_font = 0;  // the field is painted opaque
  int i = 0;
  int enter_cell = 0;
  for (;;) {
    invert_cell(column + i, row);
    Update();
    const int code = read_field_character();
    invert_cell(column + i, row);
    if (code == kBackspace) {
      if (i > 0) buffer[--i] = ' ';
    } else {
      buffer[i] = static_cast<char>(code);
      if (code == kEnter) enter_cell = i;
      if (i < length) ++i;
    }
    // The cursor never leaves the field: typing on the last cell replaces
    // its character.
    if (i > length - 1) i = length - 1;
    for (int k = i + 1; k < length; ++k) buffer[k] = ' ';
    buffer[length] = '\0';
    // The echo reads no colour codes: an "@" typed is a character.
    print_plain(buffer, column, row);
    clocate(column + length, row);
    if (code == kEnter) break;
  }
  transparent_font = 1;
  buffer[enter_cell] = '\0';
}
