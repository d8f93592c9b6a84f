// The game's art files: PCX pictures, palette files and frame files.
//
// A picture is an 8-bit single-plane PCX file: a 128-byte header that is
// skipped (the caller knows the size), run-length encoded pixels as one
// continuous stream, and a 256-entry palette of 8-bit components in the last
// 768 bytes. A palette file is any file of at least 768 bytes whose last 768
// bytes are such a palette. A frame file holds 32 frames of 40 by 40 pixels
// (51200 bytes, no header); the frame store `Sprites` keeps up to ten of them
// back to back in load order.
#pragma once

#include <cstddef>
#include <cstdint>

// Bytes of one frame file and of one 40 by 40 frame.
constexpr int32_t kFrameFileSize = 51200;
constexpr int32_t kFrameSize = 1600;
// Size of the frame store: room for eleven frame files.
constexpr int32_t kSpriteStoreSize = 563200;

// Decodes the pixels of picture `name` into `dest` (at most `count` bytes) and
// copies palette entries `first` .. `last` - 1 of the file into the same
// entries of global_palette, scaled to 6 bits. Returns 0, changing nothing,
// when the file cannot be opened; 1 otherwise.
int LoadPCX(const char* name, uint8_t* dest, unsigned first, unsigned last, unsigned count);

// Appends frame file `name` to the frame store. Returns 0 when the file
// cannot be opened or ten files are already loaded; 1 otherwise.
int LoadFrames(const char* name);

// The pixel decoding of LoadPCX, for tests: run-length decoding of `in` into
// `dest` until `count` pixels are produced or the bytes end. The plain form
// takes one byte at a time; the other copies each stretch of single pixels
// (bytes below 192) in one go and must give the same pixels; it returns how
// many it produced.
void DecodeRunsPlain(const uint8_t* in, size_t size, uint8_t* dest, unsigned count);
unsigned DecodeRuns(const uint8_t* in, size_t size, uint8_t* dest, unsigned count);
// LoadPCX keeps the pixels of the last few files it decoded and copies them
// when the same bytes are loaded again; off: every load decodes (for tests).
// Either way the remembered pixels are forgotten.
void remember_pictures(bool on);
