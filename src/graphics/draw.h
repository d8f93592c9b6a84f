// Composing the scene: the window of the ground picture, sprite frames drawn
// over it with colour 0 transparent, and frames stamped into the ground for
// good (corpses, landed chunks).
#pragma once

#include <cstdint>

// Copies the 320 by 200 window of `Background` around world position (x, y)
// (the man's sprite corner) into `Virtual`: the window's corner is
// (x - 160, y - 100), kept within (0..320, 0..200).
void BackgroundWindow(int x, int y);

// Draws the 40 by 40 frame at `src` into `Virtual` with its top-left corner at
// screen position (x, y). Only frame columns 0 to 37 are drawn, and only onto
// screen columns 0 to 317 and rows 0 to 198; colour 0 is transparent.
void Blit(const uint8_t* src, int x, int y);

// Blit draws frames that no side of the screen cuts with 32-byte vector
// rows where the processor has AVX2 (the start), else with 16-byte ones;
// tests switch to compare them.
void use_wide_rows(bool on);

// The frame store's transparent rows and columns, which Blit passes over:
// NoteFrameRows notes which rows and columns of frames first_frame ..
// first_frame + count - 1 of `Sprites` hold a pixel Blit draws (LoadFrames
// calls it for each file; frame 0 or another store starts the notes afresh).
// Whoever changes the store's frames otherwise, or points `Sprites` at other
// frames without loading frame 0 again, calls ForgetFrameRows.
// NotedFrameRows gives the noted rows of the frame at `src` (first > last:
// none), false when it has none; tests switch the skipping off to compare.
void NoteFrameRows(int first_frame, int count);
void ForgetFrameRows();
bool NotedFrameRows(const uint8_t* src, int& first, int& last);
// The same for the columns among 0 .. 37 that hold a pixel Blit draws.
bool NotedFrameColumns(const uint8_t* src, int& left, int& right);
void use_frame_rows(bool on);

// BackgroundWindow's copy a row at a time with memcpy, for tests.
void BackgroundWindowPlain(int x, int y);

// Stamps the 40 by 40 frame at `src` into `Background` with its top-left
// corner at world position (x, y), all 40 columns, never onto the world's
// outermost row or column; colour 0 is transparent.
void BlitBG(const uint8_t* src, int x, int y);
