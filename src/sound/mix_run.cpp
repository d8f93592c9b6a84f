#include "sound/mix_run.h"

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define MORVEK_MIX_AVX2 1
#include <immintrin.h>
#endif

namespace mix_run {

namespace {

// Samples first .. count-1 of the run, one at a time. The position moves by
// `inc` per sample, which for a backward run is -step in wrapping arithmetic:
// the positions themselves never go below zero.
void plain_from(const Run& r, uint32_t first) {
  const uint64_t inc = r.backward ? -static_cast<uint64_t>(r.step) : r.step;
  uint64_t acc = r.backward ? static_cast<uint64_t>(r.step) * (r.count - first) : static_cast<uint64_t>(r.step) * first;
  int32_t* out = r.out;
  const int32_t* row = r.row;
  const uint8_t* data = r.data;
  for (uint32_t i = first; i < r.count; ++i) {
    out[i] += row[data[acc >> 12]];
    acc += inc;
  }
}

#if MORVEK_MIX_AVX2

// Runs of a step up to two source bytes per output sample: the eight bytes a
// group of eight samples reads lie within sixteen, so one load and one byte
// shuffle fetch them all; the products and the division by 32 are done in
// sixteen bits (|byte * level| < 32768).
uint32_t shuffle_part(const Run& r) {
  const uint32_t n = r.count & ~7u;
  if (n == 0 || r.step > 8192) return 0;
  const uint64_t lowest_of_last = static_cast<uint64_t>(r.step) * (r.backward ? r.count - 7 : n - 8);
  if ((lowest_of_last >> 12) + 16 > r.readable) return 0;
  return n;
}

__attribute__((target("avx2"))) void shuffle_avx2(const Run& r, uint32_t n) {
  const auto s = static_cast<int16_t>(r.step);
  // Each sample's distance from the group's lowest position, less that
  // position's whole bytes: k * step forward, (7 - k) * step backward.
  const __m128i spread = r.backward ? _mm_setr_epi16(7 * s, 6 * s, 5 * s, 4 * s, 3 * s, 2 * s, s, 0)
                                    : _mm_setr_epi16(0, s, 2 * s, 3 * s, 4 * s, 5 * s, 6 * s, 7 * s);
  const __m128i level = _mm_set1_epi16(static_cast<int16_t>(r.level));
  // The lowest position of the group: its first sample forward, its last backward.
  uint64_t low = r.backward ? static_cast<uint64_t>(r.step) * (r.count - 7) : 0;
  const uint64_t inc = r.backward ? -(8 * static_cast<uint64_t>(r.step)) : 8 * static_cast<uint64_t>(r.step);
  int32_t* out = r.out;
  const uint8_t* data = r.data;
  for (uint32_t i = 0; i < n; i += 8) {
    const __m128i frac = _mm_set1_epi16(static_cast<int16_t>(low & 0xFFF));
    const __m128i offset = _mm_srli_epi16(_mm_add_epi16(frac, spread), 12);  // 0 .. 15
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + (low >> 12)));
    const __m128i sample = _mm_cvtepi8_epi16(_mm_shuffle_epi8(bytes, _mm_packus_epi16(offset, offset)));
    const __m128i product = _mm_mullo_epi16(sample, level);
    // The table's entry, (sample * level * 8) / 256: a division by 32 that
    // truncates toward zero.
    const __m128i entry = _mm_sign_epi16(_mm_srli_epi16(_mm_abs_epi16(product), 5), product);
    auto* acc = reinterpret_cast<__m256i*>(out + i);
    _mm256_storeu_si256(acc, _mm256_add_epi32(_mm256_loadu_si256(acc), _mm256_cvtepi16_epi32(entry)));
    low += inc;
  }
}

#endif

bool processor_has_avx2() {
#if MORVEK_MIX_AVX2
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2");
#else
  return false;
#endif
}

const bool g_avx2 = processor_has_avx2();

}  // namespace

void plain(const Run& r) { plain_from(r, 0); }

bool vector_available() { return g_avx2; }

void vector(const Run& r) {
  uint32_t done = 0;
#if MORVEK_MIX_AVX2
  if (g_avx2) done = shuffle_part(r);
  if (done) shuffle_avx2(r, done);
#endif
  plain_from(r, done);
}

bool use_vector = processor_has_avx2();

}  // namespace mix_run
