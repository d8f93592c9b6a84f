#include "graphics/picture.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "graphics/draw.h"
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

// Where the stretch of single-pixel bytes (below 192) that starts at `at`
// ends: the first run byte from there on, or `size`. Sixteen bytes at a time:
// a byte is below 192 when the smaller of it and 191 is itself.
size_t literal_end(const uint8_t* in, size_t at, size_t size) {
#if defined(__SSE2__)
  const __m128i top = _mm_set1_epi8(static_cast<char>(191));
  for (; at + 16 <= size; at += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + at));
    const unsigned runs = ~static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_min_epu8(v, top), v))) & 0xFFFF;
    if (runs) return at + static_cast<size_t>(__builtin_ctz(runs));
  }
#endif
  while (at < size && in[at] < 192) ++at;
  return at;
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

// Runs of one pixel (0xC1 and the pixel) back to back from `in` on, sixteen
// bytes (eight pixels) at a time while they last, the bytes hold whole
// groups and `room` pixels are still wanted; returns the runs decoded.
size_t single_pixel_runs(const uint8_t* in, size_t size, uint8_t* dest, size_t room) {
  size_t done = 0;
#if defined(__SSE2__)
  const __m128i marker = _mm_set1_epi16(0x00C1);
  const __m128i low = _mm_set1_epi16(0x00FF);
  for (; 2 * done + 16 <= size && done + 8 <= room; done += 8) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 2 * done));
    const unsigned ones = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi16(_mm_and_si128(v, low), marker)));
    if (ones != 0xFFFF) {  // the runs of one pixel before the first other one
      const size_t more = static_cast<size_t>(__builtin_ctz(~ones)) / 2;
      for (size_t k = 0; k < more; ++k) dest[done + k] = in[2 * (done + k) + 1];
      return done + more;
    }
    _mm_storel_epi64(reinterpret_cast<__m128i*>(dest + done), _mm_packus_epi16(_mm_srli_epi16(v, 8), v));
  }
#endif
  return done;
}

}  // namespace

// Run-length decoding of `in` into dest until `count` pixels are produced or
// the bytes end. A byte with its two top bits set starts a run of (byte & 63)
// copies of the next byte; any other byte is one pixel. A run the bytes cut
// short produces nothing.
void DecodeRunsPlain(const uint8_t* in, size_t size, uint8_t* dest, unsigned count) {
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

// Pictures are made of stretches of single pixels (bytes below 192), each
// copied in one go, and of runs; the ground picture is nothing but runs of
// one pixel back to back (a noisy ground whose colours lie above 191),
// taken eight at a time.
unsigned DecodeRuns(const uint8_t* in, size_t size, uint8_t* dest, unsigned count) {
  unsigned i = 0;
  size_t at = 0;
  while (i < count && at < size) {
    if (in[at] < 192) {
      // Each single-pixel byte is one pixel: the stretch need not be looked
      // at beyond the pixels still wanted.
      const size_t end = literal_end(in, at, at + std::min<size_t>(size - at, count - i));
      const unsigned n = static_cast<unsigned>(end - at);
      std::memcpy(dest + i, in + at, n);
      i += n;
      at += n;
      continue;
    }
    const size_t pairs = single_pixel_runs(in + at, size - at, dest + i, count - i);
    i += static_cast<unsigned>(pairs);
    at += 2 * pairs;
    if (i == count || at == size) break;
    const uint8_t b = in[at++];
    if (b < 192) {
      --at;  // single pixels follow
      continue;
    }
    if (at == size) return i;  // a run without its value
    const unsigned n = std::min(static_cast<unsigned>(b & 63), count - i);
    const uint8_t value = in[at++];
    if (n == 1) {
      dest[i] = value;
    } else {
      std::fill_n(dest + i, n, value);
    }
    i += n;
  }
  return i;
}

namespace {

// The pixels of the last few files decoded, by their bytes: each level start
// loads the same ground and stains again, and copying the pixels costs a
// fraction of decoding them. A file whose bytes changed decodes afresh.
struct Decoded {
  std::vector<uint8_t> file;
  unsigned count;
  std::vector<uint8_t> pixels;  // what the decoding produced (it may stop short of count)
};
constexpr size_t kRemembered = 8;  // every picture the game shows
std::vector<Decoded> g_decoded;
bool g_remember = true;

void decode_remembered(std::vector<uint8_t>&& bytes, uint8_t* dest, unsigned count) {
  for (const Decoded& d : g_decoded) {
    if (d.count == count && d.file == bytes) {
      if (!d.pixels.empty()) std::memcpy(dest, d.pixels.data(), d.pixels.size());
      return;
    }
  }
  const unsigned made = DecodeRuns(bytes.data() + kHeaderSize, bytes.size() - kHeaderSize, dest, count);
  if (!g_remember) return;
  if (g_decoded.size() == kRemembered) g_decoded.erase(g_decoded.begin());
  g_decoded.push_back({std::move(bytes), count, std::vector<uint8_t>(dest, dest + made)});
}

}  // namespace

void remember_pictures(bool on) {
  g_remember = on;
  g_decoded.clear();
}

int LoadPCX(const char* name, uint8_t* dest, unsigned first, unsigned last, unsigned count) {
  File file(name);
  if (!file.f) return 0;
  std::vector<uint8_t> bytes = read_all(file.f);
  read_palette(bytes, first, last);
  // A file shorter than its header decodes no pixel. The bytes are kept with
  // the pixels they gave.
  if (bytes.size() > static_cast<size_t>(kHeaderSize)) decode_remembered(std::move(bytes), dest, count);
  return 1;
}

int LoadFrames(const char* name) {
  File file(name);
  if (!file.f) return 0;
  // Ten files at most, although the store has room for eleven.
  if (SpriteStack < 0 || SpriteStack + kFrameFileSize >= kSpriteStoreSize) return 0;
  // A short file still takes a whole slot; the rest of it keeps its bytes.
  std::fread(Sprites + SpriteStack, 1, kFrameFileSize, file.f);
  NoteFrameRows(SpriteStack / kFrameSize, kFrameFileSize / kFrameSize);
  SpriteStack += kFrameFileSize;
  return 1;
}
