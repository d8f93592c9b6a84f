#include "graphics/picture.h"

#include <algorithm>
#include <cstdio>

#include "game/horde.h"  // Gore_Flag: the gore option chooses the blood colour
#include "graphics/graphics.h"

namespace {

constexpr long kHeaderSize = 128;
constexpr long kPaletteSize = 768;

// Closes the file on every path out of a loader.
struct File {
  std::FILE* f;
  explicit File(const char* name) : f(std::fopen(name, "rb")) {}
  ~File() {
    if (f) std::fclose(f);
  }
  File(const File&) = delete;
  File& operator=(const File&) = delete;
};

// Run-length decoding from the file's current position into dest until
// `count` pixels are produced or the file ends. A byte with its two top bits
// set starts a run of (byte & 63) copies of the next byte; any other byte is
// one pixel. The end of the file is only tested between runs, and a run the
// file cuts short produces nothing.
void decode_runs(std::FILE* f, uint8_t* dest, unsigned count) {
  unsigned i = 0;
  while (i < count) {
    int b = std::getc(f);
    if (b == EOF) return;
    unsigned length = 1;
    int value = b;
    if (b >= 192) {
      length = static_cast<unsigned>(b & 63);
      value = std::getc(f);
      if (value == EOF) return;
    }
    // Pixels of a run that crosses `count` are dropped.
    unsigned n = std::min(length, count - i);
    std::fill_n(dest + i, n, static_cast<uint8_t>(value));
    i += n;
  }
}

// Copies entries first .. last - 1 of the palette in the file's last 768
// bytes into global_palette, each component divided by 4. A file too short to
// hold a palette changes no entry; the range is kept inside the 256 entries.
void read_palette(std::FILE* f, unsigned first, unsigned last) {
  last = std::min(last, 256u);
  if (first >= last) return;
  if (std::fseek(f, 0, SEEK_END) != 0) return;
  long size = std::ftell(f);
  if (size < kPaletteSize) return;
  if (std::fseek(f, size - kPaletteSize + static_cast<long>(first) * 3, SEEK_SET) != 0) return;
  uint8_t bytes[kPaletteSize];
  size_t got = std::fread(bytes, 1, (last - first) * 3, f);
  for (size_t j = 0; j < got; ++j) global_palette[first * 3 + j] = bytes[j] / 4;
}

void set_entry(int index, uint8_t r, uint8_t g, uint8_t b) {
  global_palette[index * 3 + 0] = r;
  global_palette[index * 3 + 1] = g;
  global_palette[index * 3 + 2] = b;
}

}  // namespace

int LoadPCX(const char* name, uint8_t* dest, unsigned first, unsigned last, unsigned count) {
  File file(name);
  if (!file.f) return 0;
  // A file shorter than its header decodes no pixel.
  if (std::fseek(file.f, kHeaderSize, SEEK_SET) == 0) decode_runs(file.f, dest, count);
  read_palette(file.f, first, last);
  return 1;
}

int LoadFrames(const char* name) {
  File file(name);
  if (!file.f) return 0;
  // Ten files at most, although the store has room for eleven.
  if (SpriteStack < 0 || SpriteStack + kFrameFileSize >= kSpriteStoreSize) return 0;
  // A short file still takes a whole slot; the rest of it keeps its bytes.
  std::fread(Sprites + SpriteStack, 1, kFrameFileSize, file.f);
  SpriteStack += kFrameFileSize;
  return 1;
}

int LoadBG(const char* name) {
  // The palette files are decoded like pictures; the ground buffer serves as
  // scratch for their pixels until the world picture overwrites it.
  LoadPCX("morvek.pal", Background, 32, 64, 64000);
  LoadPCX("hero.pal", Background, 0, 32, 64000);
  set_entry(0, 0, 0, 0);
  // The status bars: health filled / empty, stamina empty / filled.
  set_entry(64, 0, 63, 32);
  set_entry(65, 63, 0, 0);
  set_entry(67, 63, 0, 0);
  set_entry(68, 12, 16, 38);
  // Blood drops and their stains.
  if (Gore_Flag)
    set_entry(66, 23, 32, 20);
  else
    set_entry(66, 44, 5, 5);
  LoadPCX("blood.pcx", Blood, 176, 192, 256000);
  return LoadPCX(name, Background, 192, 256, 256000);
}
