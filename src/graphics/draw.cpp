#include "graphics/draw.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <iterator>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "graphics/graphics.h"
#include "simd/cpu.h"

namespace {

constexpr int kScreenWidth = 320;
constexpr int kScreenHeight = 200;
constexpr int kWorldWidth = 640;
constexpr int kWorldHeight = 400;
constexpr int kFrameSide = 40;

#if defined(__SSE2__)
// Sixteen pixels of a frame row over sixteen of the picture: zero keeps the
// picture's pixel.
inline __m128i blend16(const uint8_t* from, __m128i d) {
  const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from));
  return _mm_or_si128(s, _mm_and_si128(_mm_cmpeq_epi8(s, _mm_setzero_si128()), d));
}
#endif

// The non-zero pixels of `count` frame pixels over the picture's. A row of
// 16 to 48 (a frame cut by the screen's side) in three groups of sixteen at
// its start, at 16 or less, and at its end, overlapping (drawing a pixel
// twice gives what drawing it once gives); all three read before any is
// written, so that no read waits on a store it half overlaps. Other rows a
// pixel at a time, without a branch per pixel (the edges of the figures made
// the processor guess wrong).
inline void blend_row(const uint8_t* from, uint8_t* to, long long count) {
#if defined(__SSE2__)
  if (count >= 16 && count <= 48) {
    const long long mid = std::min(16LL, count - 16), last = count - 16;
    auto* a = reinterpret_cast<__m128i*>(to);
    auto* b = reinterpret_cast<__m128i*>(to + mid);
    auto* c = reinterpret_cast<__m128i*>(to + last);
    const __m128i ra = blend16(from, _mm_loadu_si128(a));
    const __m128i rb = blend16(from + mid, _mm_loadu_si128(b));
    const __m128i rc = blend16(from + last, _mm_loadu_si128(c));
    _mm_storeu_si128(c, rc);
    _mm_storeu_si128(a, ra);
    _mm_storeu_si128(b, rb);
    return;
  }
#endif
  for (long long u = 0; u < count; ++u) {
    const uint8_t s = from[u];
    to[u] = s ? s : to[u];
  }
}

// Draws the non-zero pixels of frame columns and rows that land inside the
// rectangle [x_min, x_max] x [y_min, y_max] of a picture `pitch` bytes wide.
// `columns` is how many of the frame's columns are drawn at all. Positions are
// widened to 64 bits so that no caller's value can overflow the clipping.
// Only frame rows row_first .. row_last and columns from column_first on are
// looked at (the others are known to be transparent).
void draw_clipped(uint8_t* picture, int pitch, const uint8_t* src, int x, int y, int columns,
                  int x_min, int x_max, int y_min, int y_max, int row_first = 0, int row_last = kFrameSide - 1,
                  int column_first = 0) {
  long long u0 = std::max(static_cast<long long>(column_first), static_cast<long long>(x_min) - x);
  long long u1 = std::min(static_cast<long long>(columns) - 1, static_cast<long long>(x_max) - x);
  long long v0 = std::max(static_cast<long long>(row_first), static_cast<long long>(y_min) - y);
  long long v1 = std::min(static_cast<long long>(row_last), static_cast<long long>(y_max) - y);
  for (long long v = v0; v <= v1; ++v) {
    const uint8_t* from = src + v * kFrameSide;
    uint8_t* to = picture + (y + v) * pitch + x;
    blend_row(from + u0, to + u0, u1 - u0 + 1);
  }
}

#if defined(__SSE2__)
// Rows v0 .. v1 of a frame's 38 drawn columns, none of them clipped: each row
// in three groups of sixteen, the last overlapping the second (drawing a
// pixel twice gives what drawing it once gives). All three are read before
// any is written, so that no read waits on a store it half overlaps.
void draw_38_columns(uint8_t* picture, int pitch, const uint8_t* src, int x, int y, int v0, int v1) {
  for (int v = v0; v <= v1; ++v) {
    const uint8_t* from = src + v * kFrameSide;
    auto* to = picture + (y + v) * pitch + x;
    const __m128i a = blend16(from, _mm_loadu_si128(reinterpret_cast<const __m128i*>(to)));
    const __m128i b = blend16(from + 16, _mm_loadu_si128(reinterpret_cast<const __m128i*>(to + 16)));
    const __m128i c = blend16(from + 22, _mm_loadu_si128(reinterpret_cast<const __m128i*>(to + 22)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to + 22), c);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to), a);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to + 16), b);
  }
}
#endif

#if MORVEK_AVX2_LOOPS
// The same rows with AVX2: each in a group of thirty-two and one of sixteen
// at its end, overlapping, both read before either is written.
__attribute__((target("avx2"))) void draw_38_columns_avx2(uint8_t* picture, int pitch, const uint8_t* src, int x,
                                                          int y, int v0, int v1) {
  const __m256i zero = _mm256_setzero_si256();
  for (int v = v0; v <= v1; ++v) {
    const uint8_t* from = src + v * kFrameSide;
    auto* to = picture + (y + v) * pitch + x;
    auto* wide = reinterpret_cast<__m256i*>(to);
    const __m256i s = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from));
    const __m256i a = _mm256_or_si256(s, _mm256_and_si256(_mm256_cmpeq_epi8(s, zero), _mm256_loadu_si256(wide)));
    const __m128i c = blend16(from + 22, _mm_loadu_si128(reinterpret_cast<const __m128i*>(to + 22)));
    _mm256_storeu_si256(wide, a);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to + 22), c);
  }
}
#endif

bool g_wide_rows = cpu::has_avx2();

// The rows of each frame of the frame store that hold a pixel Blit draws (a
// non-zero one among columns 0 .. 37), noted as the frame files are loaded:
// most frames are a figure in the middle of transparent rows, and Blit
// passes over those. Valid for the store at `g_rows_store` only.
constexpr int kDrawnColumns = 38;
constexpr int kFrameBytes = kFrameSide * kFrameSide;
constexpr int kStoreFrames = kSpritesSize / kFrameBytes;
struct FrameRows {
  int8_t first, last;  // first > last: no pixel drawn at all
  int8_t left, right;  // the columns among 0 .. 37 that hold one
  bool known;
};
constexpr FrameRows kUnknownRows = {0, kFrameSide - 1, 0, kDrawnColumns - 1, false};
const uint8_t* g_rows_store = nullptr;
FrameRows g_rows[kStoreFrames];
bool g_use_rows = true;

// The noted rows of the frame at `src`, or all rows for a frame that is not
// one of the store's noted frames. Only frames below SpriteStack count: a
// store started afresh (InitVGA empties it) has none until a file is loaded,
// which notes its frames.
[[gnu::always_inline]] inline FrameRows rows_of(const uint8_t* src) {
  if (!g_use_rows || g_rows_store == nullptr || g_rows_store != Sprites) return kUnknownRows;
  const uintptr_t offset = reinterpret_cast<uintptr_t>(src) - reinterpret_cast<uintptr_t>(g_rows_store);
  if (offset >= static_cast<uintptr_t>(std::clamp(SpriteStack, 0, kSpritesSize)) || offset % kFrameBytes != 0)
    return kUnknownRows;
  return g_rows[offset / kFrameBytes];
}

// A frame row's 38 drawn pixels, eight at a time: bytes 0 .. 31 and 30 .. 37.
constexpr int kEights[] = {0, 8, 16, 24, kDrawnColumns - 8};

// Whether any of a frame row's drawn pixels is non-zero; `columns` gathers
// the row's pixels, column by column, into each column's "any".
bool row_drawn(const uint8_t* row, uint64_t (&columns)[5]) {
  uint64_t any = 0;
  for (int k = 0; k < 5; ++k) {
    uint64_t eight;
    std::memcpy(&eight, row + kEights[k], sizeof eight);
    columns[k] |= eight;
    any |= eight;
  }
  return any != 0;
}

}  // namespace

void use_wide_rows(bool on) { g_wide_rows = on && cpu::has_avx2(); }

void ForgetFrameRows() {
  g_rows_store = nullptr;
  std::fill(std::begin(g_rows), std::end(g_rows), kUnknownRows);
}

void NoteFrameRows(int first_frame, int count) {
  if (g_rows_store != Sprites || first_frame == 0) {
    ForgetFrameRows();
    g_rows_store = Sprites;
  }
  for (int f = std::max(0, first_frame); f < first_frame + count && f < kStoreFrames; ++f) {
    const uint8_t* frame = Sprites + f * kFrameBytes;
    FrameRows r = {kFrameSide, -1, kDrawnColumns, -1, true};
    uint64_t columns[5] = {};
    for (int v = 0; v < kFrameSide; ++v) {
      if (!row_drawn(frame + v * kFrameSide, columns)) continue;
      if (r.first > v) r.first = static_cast<int8_t>(v);
      r.last = static_cast<int8_t>(v);
    }
    uint8_t any[kDrawnColumns];
    for (int k = 0; k < 5; ++k) std::memcpy(any + kEights[k], &columns[k], sizeof columns[k]);
    for (int u = 0; u < kDrawnColumns; ++u) {
      if (!any[u]) continue;
      if (r.left > u) r.left = static_cast<int8_t>(u);
      r.right = static_cast<int8_t>(u);
    }
    g_rows[f] = r;
  }
}

bool NotedFrameRows(const uint8_t* src, int& first, int& last) {
  const FrameRows r = rows_of(src);
  first = r.first;
  last = r.last;
  return r.known;
}

bool NotedFrameColumns(const uint8_t* src, int& left, int& right) {
  const FrameRows r = rows_of(src);
  left = r.left;
  right = r.right;
  return r.known;
}

void use_frame_rows(bool on) { g_use_rows = on; }

// The ground's pixel at the window's top left corner, for a window centred
// on (x, y) as far as the ground allows. Widened so that a position near
// INT_MIN cannot wrap around.
static const uint8_t* window_origin(int x, int y) {
  const long long wx = std::clamp(static_cast<long long>(x) - 160, 0LL, 0LL + kWorldWidth - kScreenWidth);
  const long long wy = std::clamp(static_cast<long long>(y) - 100, 0LL, 0LL + kWorldHeight - kScreenHeight);
  return Background + wy * kWorldWidth + wx;
}

void BackgroundWindowPlain(int x, int y) {
  const uint8_t* from = window_origin(x, y);
  for (int row = 0; row < kScreenHeight; ++row)
    std::memcpy(Virtual + row * kScreenWidth, from + row * kWorldWidth, kScreenWidth);
}

#if defined(__SSE2__)
// The window's rows in twenty 16-byte moves each: the compiler makes each
// row's memcpy a `rep movsq`, whose start-up costs more than the row's 320
// bytes.
static void copy_window(uint8_t* to, const uint8_t* from) {
  for (int row = 0; row < kScreenHeight; ++row, from += kWorldWidth, to += kScreenWidth) {
#pragma GCC unroll 20
    for (int i = 0; i < kScreenWidth; i += 16)
      _mm_storeu_si128(reinterpret_cast<__m128i*>(to + i),
                       _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + i)));
  }
}
#endif

#if MORVEK_AVX2_LOOPS
// The same in ten 32-byte moves a row.
__attribute__((target("avx2"))) static void copy_window_avx2(uint8_t* to, const uint8_t* from) {
  for (int row = 0; row < kScreenHeight; ++row, from += kWorldWidth, to += kScreenWidth) {
#pragma GCC unroll 10
    for (int i = 0; i < kScreenWidth; i += 32)
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(to + i),
                          _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from + i)));
  }
}
#endif

void BackgroundWindow(int x, int y) {
#if defined(__SSE2__)
  const uint8_t* from = window_origin(x, y);
#if MORVEK_AVX2_LOOPS
  if (g_wide_rows) return copy_window_avx2(Virtual, from);
#endif
  copy_window(Virtual, from);
#else
  BackgroundWindowPlain(x, y);
#endif
}

void Blit(const uint8_t* src, int x, int y) {
  // A frame more than 38 pixels off the top (or the left) is not drawn at
  // all, not even the row (or column) that would reach the screen.
  if (x < -38 || x > 318 || y < -38 || y > 198) return;
  const FrameRows rows = rows_of(src);
  // Screen row 199 and columns 318, 319 are never drawn; neither are the
  // frame's last two columns.
#if defined(__SSE2__)
  if (x >= 0 && x + 37 <= kScreenWidth - 3) {  // no column clipped: the usual case
    const int v0 = std::max<int>(rows.first, -y), v1 = std::min<int>(rows.last, kScreenHeight - 2 - y);
#if MORVEK_AVX2_LOOPS
    if (g_wide_rows) return draw_38_columns_avx2(Virtual, kScreenWidth, src, x, y, v0, v1);
#endif
    draw_38_columns(Virtual, kScreenWidth, src, x, y, v0, v1);
    return;
  }
#endif
  draw_clipped(Virtual, kScreenWidth, src, x, y, rows.right + 1, 0, kScreenWidth - 3, 0, kScreenHeight - 2,
               rows.first, rows.last, rows.left);
}

void BlitBG(const uint8_t* src, int x, int y) {
  // The outermost row and column on each side of the world stay untouched.
  draw_clipped(Background, kWorldWidth, src, x, y, kFrameSide, 1, kWorldWidth - 2, 1,
               kWorldHeight - 2);
}
