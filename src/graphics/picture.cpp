#include "graphics/picture.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <vector>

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

// The whole file, read in one go (empty when it is no regular file or cannot
// be read: a folder given as a picture decodes nothing).
std::vector<uint8_t> read_all(std::FILE* f) {
  std::vector<uint8_t> bytes;
  struct stat info {};
  if (fstat(fileno(f), &info) != 0 || !S_ISREG(info.st_mode) || info.st_size <= 0) return bytes;
  bytes.resize(static_cast<size_t>(info.st_size));
  bytes.resize(std::fread(bytes.data(), 1, bytes.size(), f));
  return bytes;
}

// Run-length decoding of `in` into dest until `count` pixels are produced or
// the bytes end. A byte with its two top bits set starts a run of (byte & 63)
// copies of the next byte; any other byte is one pixel. A run the bytes cut
// short produces nothing.
void decode_runs(const uint8_t* in, size_t size, uint8_t* dest, unsigned count) {
  unsigned i = 0;
  size_t at = 0;
  while (i < count && at < size) {
    const uint8_t b = in[at++];
    unsigned length = 1;
    uint8_t value = b;
    if (b >= 192) {
      if (at == size) return;
      length = static_cast<unsigned>(b & 63);
      value = in[at++];
    }
    // Pixels of a run that crosses `count` are dropped.
    const unsigned n = std::min(length, count - i);
    std::fill_n(dest + i, n, value);
    i += n;
  }
}

// Copies entries first .. last - 1 of the palette in the file's last 768
// bytes into global_palette, each component divided by 4. A file too short to
// hold a palette changes no entry; the range is kept inside the 256 entries.
void read_palette(const std::vector<uint8_t>& file, unsigned first, unsigned last) {
  last = std::min(last, 256u);
  if (first >= last || file.size() < static_cast<size_t>(kPaletteSize)) return;
  const uint8_t* palette = file.data() + file.size() - kPaletteSize;
  for (unsigned j = first * 3; j < last * 3; ++j) global_palette[j] = palette[j] / 4;
}

}  // namespace

int LoadPCX(const char* name, uint8_t* dest, unsigned first, unsigned last, unsigned count) {
  File file(name);
  if (!file.f) return 0;
  const std::vector<uint8_t> bytes = read_all(file.f);
  // A file shorter than its header decodes no pixel.
  if (bytes.size() > static_cast<size_t>(kHeaderSize)) {
    decode_runs(bytes.data() + kHeaderSize, bytes.size() - kHeaderSize, dest, count);
  }
  read_palette(bytes, first, last);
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
