#include "sound/mix_run.h"

#include "simd/cpu.h"

#if MORVEK_AVX2_LOOPS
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

#if MORVEK_AVX2_LOOPS

// A group of eight samples reads eight bytes that lie within a window of 16
// bytes for a step of up to two bytes per sample, or of 32 bytes for up to
// four: one or two loads and a byte shuffle fetch them all. The products and
// the division by 32 are done in sixteen bits (|byte * level| < 32768).
//
// The window a run needs: 16, 32, or 0 when its step is larger still.
unsigned window_of(uint32_t step) {
  const uint64_t widest = (4095 + 7 * static_cast<uint64_t>(step)) >> 12;  // last byte from the first
  return widest < 16 ? 16 : widest < 32 ? 32 : 0;
}

// How many samples from the start of the run the vector loop takes: whole
// groups of eight whose windows lie inside the store.
uint32_t shuffle_part(const Run& r, unsigned window) {
  const uint32_t n = r.count & ~7u;
  if (n == 0 || window == 0) return 0;
  const uint64_t lowest_of_last = static_cast<uint64_t>(r.step) * (r.backward ? r.count - 7 : n - 8);
  if ((lowest_of_last >> 12) + window > r.readable) return 0;
  return n;
}

// Samples first .. end-1 of the run, eight at a time.
template <bool kWide>
__attribute__((target("avx2"))) void shuffle_avx2(const Run& r, uint32_t first, uint32_t end) {
  // Sample k of a group lies k steps above the group's lowest position
  // forward, 7 - k steps backward. Those distances in whole bytes and in
  // fractions of a byte (below 8 * 4096: sixteen bits hold them).
  const auto whole = static_cast<int16_t>(r.step >> 12);
  const auto frac = static_cast<int16_t>(r.step & 0xFFF);
  const __m128i distance = r.backward ? _mm_setr_epi16(7, 6, 5, 4, 3, 2, 1, 0) : _mm_setr_epi16(0, 1, 2, 3, 4, 5, 6, 7);
  const __m128i distance_whole = _mm_mullo_epi16(distance, _mm_set1_epi16(whole));
  const __m128i distance_frac = _mm_mullo_epi16(distance, _mm_set1_epi16(frac));
  const __m128i level = _mm_set1_epi16(static_cast<int16_t>(r.level));
  // The lowest position of the group: its first sample forward, its last backward.
  uint64_t low = static_cast<uint64_t>(r.step) * (r.backward ? r.count - first - 7 : first);
  const uint64_t inc = r.backward ? -(8 * static_cast<uint64_t>(r.step)) : 8 * static_cast<uint64_t>(r.step);
  int32_t* out = r.out;
  const uint8_t* data = r.data;
  for (uint32_t i = first; i < end; i += 8) {
    // Each sample's byte, counted from the byte of the lowest position.
    const __m128i low_frac = _mm_set1_epi16(static_cast<int16_t>(low & 0xFFF));
    __m128i offset = _mm_srli_epi16(_mm_add_epi16(low_frac, distance_frac), 12);
    offset = _mm_packus_epi16(_mm_add_epi16(offset, distance_whole), offset);  // bytes 0..7
    const auto* window = reinterpret_cast<const __m128i*>(data + (low >> 12));
    __m128i bytes;
    if constexpr (kWide) {
      // Offsets 16..31 come from the second half: each shuffle zeroes the
      // bytes the other one fetches (a control byte with its top bit set).
      const __m128i lower = _mm_shuffle_epi8(_mm_loadu_si128(window), _mm_adds_epu8(offset, _mm_set1_epi8(0x70)));
      const __m128i upper = _mm_shuffle_epi8(_mm_loadu_si128(window + 1), _mm_sub_epi8(offset, _mm_set1_epi8(16)));
      bytes = _mm_or_si128(lower, upper);
    } else {
      bytes = _mm_shuffle_epi8(_mm_loadu_si128(window), offset);
    }
    const __m128i product = _mm_mullo_epi16(_mm_cvtepi8_epi16(bytes), level);
    // The table's entry, (sample * level * 8) / 256: a division by 32 that
    // truncates toward zero.
    const __m128i entry = _mm_sign_epi16(_mm_srli_epi16(_mm_abs_epi16(product), 5), product);
    auto* acc = reinterpret_cast<__m256i*>(out + i);
    _mm256_storeu_si256(acc, _mm256_add_epi32(_mm256_loadu_si256(acc), _mm256_cvtepi16_epi32(entry)));
    low += inc;
  }
}

// Runs of a step up to one byte per sample (the most common: samples made
// at lower rates than the output's) take sixteen samples at a time: their
// sixteen bytes lie within one window of sixteen, and the distances from the
// lowest position fit sixteen bits (15 * 4096 + 4095 = 65535).
uint32_t shuffle16_part(const Run& r) {
  const uint32_t n = r.count & ~15u;
  if (n == 0 || r.step > 4096) return 0;
  const uint64_t lowest_of_last = static_cast<uint64_t>(r.step) * (r.backward ? r.count - 15 : n - 16);
  if ((lowest_of_last >> 12) + 16 > r.readable) return 0;
  return n;
}

__attribute__((target("avx2"))) void shuffle16_avx2(const Run& r, uint32_t n) {
  const __m256i distance = r.backward ? _mm256_setr_epi16(15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0)
                                      : _mm256_setr_epi16(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
  const __m256i distance_frac = _mm256_mullo_epi16(distance, _mm256_set1_epi16(static_cast<int16_t>(r.step)));
  const __m256i level = _mm256_set1_epi16(static_cast<int16_t>(r.level));
  uint64_t low = r.backward ? static_cast<uint64_t>(r.step) * (r.count - 15) : 0;
  const uint64_t inc = r.backward ? -(16 * static_cast<uint64_t>(r.step)) : 16 * static_cast<uint64_t>(r.step);
  int32_t* out = r.out;
  const uint8_t* data = r.data;
  for (uint32_t i = 0; i < n; i += 16) {
    const __m256i low_frac = _mm256_set1_epi16(static_cast<int16_t>(low & 0xFFF));
    const __m256i offset = _mm256_srli_epi16(_mm256_add_epi16(low_frac, distance_frac), 12);  // 0 .. 15
    // The sixteen offsets as bytes, in order: the pack works within each
    // half of the register, so quarters 0 and 2 are brought together.
    const __m128i control = _mm256_castsi256_si128(_mm256_permute4x64_epi64(_mm256_packus_epi16(offset, offset), 0x08));
    const __m128i bytes = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(data + (low >> 12))), control);
    const __m256i product = _mm256_mullo_epi16(_mm256_cvtepi8_epi16(bytes), level);
    const __m256i entry = _mm256_sign_epi16(_mm256_srli_epi16(_mm256_abs_epi16(product), 5), product);
    auto* acc = reinterpret_cast<__m256i*>(out + i);
    _mm256_storeu_si256(acc, _mm256_add_epi32(_mm256_loadu_si256(acc), _mm256_cvtepi16_epi32(_mm256_castsi256_si128(entry))));
    _mm256_storeu_si256(acc + 1, _mm256_add_epi32(_mm256_loadu_si256(acc + 1),
                                                  _mm256_cvtepi16_epi32(_mm256_extracti128_si256(entry, 1))));
    low += inc;
  }
}

#endif

const bool g_avx2 = cpu::has_avx2();

}  // namespace

void plain(const Run& r) { plain_from(r, 0); }

bool vector_available() { return g_avx2; }

void vector(const Run& r) {
  uint32_t done = 0;
#if MORVEK_AVX2_LOOPS
  if (g_avx2) {
    const uint32_t pairs = shuffle16_part(r);
    if (pairs) shuffle16_avx2(r, pairs);
    const unsigned window = window_of(r.step);
    done = shuffle_part(r, window);
    if (done <= pairs) {
      done = pairs;
    } else if (window == 16) {
      shuffle_avx2<false>(r, pairs, done);
    } else {
      shuffle_avx2<true>(r, pairs, done);
    }
  }
#endif
  plain_from(r, done);
}

bool use_vector = cpu::has_avx2();

}  // namespace mix_run
