// The 5 by 6 bitmap font: text drawn into `Virtual` on a grid of character
// cells (64 columns of 5 pixels, 34 rows of 6 pixels; the last row reaches
// into the never-shown margin behind the frame), with a text cursor, a text
// window, colour codes ("@" and two digits), word wrap and a one-line text
// entry field.
#pragma once

#include <cstdint>

// Glyph pixels: glyph g is bytes g * 30 .. g * 30 + 29, six rows of five,
// non-zero = lit. Glyphs 0 to 47 come from the font file, 48 is blank.
extern uint8_t __font[1500];
// Palette index of lit pixels (low byte used).
extern int32_t FontColor;
// Non-zero: unlit pixels leave the frame as it is; 0: they are drawn in 0.
extern int32_t transparent_font;
// Text cursor (cell column and row) and text window (first column, first
// row, column bound, last row).
extern int32_t ctx, cty;
extern int32_t wsx, wsy, wex, wey;

// Resets window and cursor, then reads the 48 glyphs of font file `name`.
// Returns 0 (glyphs unchanged) when the file cannot be opened, else 1.
int cloadfont(const char* name);
// Draws the glyph of `code` in the cell at the cursor; the cursor stays.
void coutchar(int code);
// Prints `text` at the cursor with colour codes, word wrap and line feeds;
// the cursor ends behind the text.
void couttext(const char* text);
// Prints `text` from cell (column, row) with colour codes and line feeds but
// no word wrap; the cursor is left where it was.
void forcetext(const char* text, int column, int row);
// Prints `text` from cell (column, row) as plain data, for names and other
// text the program did not write: every byte takes one cell (bytes below 21
// are left undrawn), "@" is a character like any other and a line feed does
// not start a new line; nothing is drawn outside the frame and its margin.
// The cursor is left where it was.
void forceplain(const char* text, int column, int row);
// Moves the cursor, kept inside the window.
void clocate(int column, int row);
// Sets the window and puts the cursor at its first cell.
void csetview(int x1, int y1, int x2, int y2);
// Reads the cursor position.
void getcoords(int* column, int* row);
// Reads a line typed on the keyboard into `buffer` (room for length + 1
// bytes), echoed in `length` cells from cell (column, row) with a block
// cursor; returns when Enter is typed, with at most length - 1 characters.
// Control characters (a line feed from Ctrl+Enter, Escape, ...) are not taken
// into the field, and what is typed is echoed as plain data.
void cinput(int column, int row, char* buffer, int length);
