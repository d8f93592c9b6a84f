#include "graphics/picture.h"

#include <algorithm>
#include <cstdio>

#include "graphics/graphics.h"
#include "pc/disk.h"

namespace {

constexpr long kHeaderSize = 128;
constexpr long kPaletteSize = 768;

// Closes the file on every path out of a loader.
struct File {
  std::FILE* f;
  explicit File(const char* name) : f(std::fopen(pc::disk::content_path(name).c_str(), "rb")) {}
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
