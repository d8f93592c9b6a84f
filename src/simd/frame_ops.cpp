#include "simd/frame_ops.h"

#include "simd/cpu.h"

#include <algorithm>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if MORVEK_AVX2_LOOPS
#include <immintrin.h>
#endif

namespace frame_ops {

namespace {

void add_mono_tail(int32_t* acc, const int16_t* in, size_t from, size_t count) {
  for (size_t k = from; k < count; ++k) {
    acc[2 * k] += in[k];
    acc[2 * k + 1] += in[k];
  }
}

void hand_over_shifted_tail(int32_t* acc, int16_t* out, size_t from, size_t count, int shift) {
  for (size_t i = from; i < count; ++i) {
    out[i] = static_cast<int16_t>(std::clamp(acc[i] >> shift, -32768, 32767));
    acc[i] = 0;
  }
}

// Four sums at `i` shifted, packed with saturation and cleared, where the
// build has SSE2; returns the sums done (four, or none).
size_t hand_over_shifted4(int32_t* acc, int16_t* out, size_t i, size_t count, int shift) {
#if defined(__SSE2__)
  if (i + 4 <= count) {
    auto* at = reinterpret_cast<__m128i*>(acc + i);
    const __m128i a = _mm_sra_epi32(_mm_loadu_si128(at), _mm_cvtsi32_si128(shift));
    _mm_storeu_si128(at, _mm_setzero_si128());
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out + i), _mm_packs_epi32(a, a));
    return 4;
  }
#endif
  return 0;
}

void low_words_tail(const int32_t* in, uint8_t* out, size_t from, size_t count) {
  for (size_t i = from; i < count; ++i) {
    const auto w = static_cast<uint16_t>(in[i]);
    out[2 * i] = static_cast<uint8_t>(w);
    out[2 * i + 1] = static_cast<uint8_t>(w >> 8);
  }
}

void amplify_tail(const uint8_t* in, int16_t* out, size_t from, size_t count, int shift) {
  for (size_t i = from; i < count; ++i) {
    const int v = static_cast<int16_t>(in[2 * i] | (in[2 * i + 1] << 8));
    out[i] = static_cast<int16_t>(std::clamp(v * (1 << shift), -32768, 32767));
  }
}

void to_unsigned8_tail(const int32_t* in, uint8_t* out, size_t from, size_t count) {
  for (size_t i = from; i < count; ++i) {
    // (v + 4) >> 1 is (v >> 1) + 2, which cannot overflow.
    out[i] = static_cast<uint8_t>(std::clamp((in[i] >> 1) + 2, -128, 127) + 128);
  }
}

// One output of the interpolation at 32.32 position p in w.
inline int16_t interpolate_one(const int16_t* w, uint64_t p) {
  const size_t k = static_cast<size_t>(p >> 32);
  const int32_t f = static_cast<int32_t>((p >> 16) & 0xFFFF);
  return static_cast<int16_t>(w[k] + static_cast<int32_t>((static_cast<int64_t>(w[k + 1] - w[k]) * f) >> 16));
}

// One stereo output at 32.32 position p in w, added to acc[0] and acc[1].
inline void interpolate_stereo_one(const uint32_t* w, uint64_t p, int32_t* acc) {
  const size_t k = static_cast<size_t>(p >> 32);
  const int16_t l[2] = {static_cast<int16_t>(w[k]), static_cast<int16_t>(w[k + 1])};
  const int16_t r[2] = {static_cast<int16_t>(w[k] >> 16), static_cast<int16_t>(w[k + 1] >> 16)};
  const uint64_t f = p & 0xFFFFFFFFu;
  acc[0] += interpolate_one(l, f);
  acc[1] += interpolate_one(r, f);
}

// The 16-bit sample an 8-bit unsigned byte stands for.
inline int16_t widen_u8(uint8_t b) { return static_cast<int16_t>((b - 128) * 256); }

// The volume of frame k of a ramp: moved once for every wait it has seen
// end before it, and held at the ramp's end.
inline int ramp_volume_at(const Ramp& r, size_t k) {
  const int64_t steps = k < static_cast<size_t>(r.wait) ? 0 : static_cast<int64_t>(((k - r.wait) >> r.shift) + 1);
  const int64_t move = steps * r.inc;
  return static_cast<int>(r.volume < r.end ? std::min<int64_t>(r.volume + move, r.end)
                                           : std::max<int64_t>(r.volume - move, r.end));
}

// The linear gain of a 12-bit volume, times a balance factor >> 15.
inline int32_t ramp_gain(int volume, int32_t factor) {
  const int64_t g = volume == 0 ? 0 : int64_t{256 + (volume & 0xFF)} << (volume >> 8);
  return static_cast<int32_t>(g * factor >> 15);
}

#if MORVEK_AVX2_LOOPS

// Sixteen sums: their low halves moved up and back down with their sign, so
// that the saturating pack keeps them; the pack works within each half of
// the register, so its quarters are put back in order.
__attribute__((target("avx2"))) void low_words_avx2(const int32_t* in, uint8_t* out, size_t count) {
  size_t i = 0;
  for (; i + 16 <= count; i += 16) {
    const auto* p = reinterpret_cast<const __m256i*>(in + i);
    const __m256i a = _mm256_srai_epi32(_mm256_slli_epi32(_mm256_loadu_si256(p), 16), 16);
    const __m256i b = _mm256_srai_epi32(_mm256_slli_epi32(_mm256_loadu_si256(p + 1), 16), 16);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 2 * i), _mm256_permute4x64_epi64(_mm256_packs_epi32(a, b), 0xD8));
  }
  low_words_tail(in, out, i, count);
}

// Sixteen samples widened, shifted and packed back with saturation.
__attribute__((target("avx2"))) void amplify_avx2(const uint8_t* in, int16_t* out, size_t count, int shift) {
  size_t i = 0;
  const __m128i by = _mm_cvtsi32_si128(shift);
  for (; i + 16 <= count; i += 16) {
    const auto* p = reinterpret_cast<const __m128i*>(in + 2 * i);
    const __m256i a = _mm256_sll_epi32(_mm256_cvtepi16_epi32(_mm_loadu_si128(p)), by);
    const __m256i b = _mm256_sll_epi32(_mm256_cvtepi16_epi32(_mm_loadu_si128(p + 1)), by);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), _mm256_permute4x64_epi64(_mm256_packs_epi32(a, b), 0xD8));
  }
  if (i + 8 <= count) {  // the DSP's steps are often a multiple of eight, not of sixteen
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 2 * i));
    const __m128i a = _mm_sll_epi32(_mm_cvtepi16_epi32(v), by);
    const __m128i b = _mm_sll_epi32(_mm_cvtepi16_epi32(_mm_srli_si128(v, 8)), by);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_packs_epi32(a, b));
    i += 8;
  }
  amplify_tail(in, out, i, count, shift);
}


// Eight samples widened to 32 bits, each twice: [s0 s0 .. s3 s3] and
// [s4 s4 .. s7 s7] (the unpacks work within each half of the register).
__attribute__((target("avx2"))) void add_mono_avx2(int32_t* acc, const int16_t* in, size_t count) {
  size_t k = 0;
  for (; k + 8 <= count; k += 8) {
    const __m256i v = _mm256_cvtepi16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in + k)));
    const __m256i low = _mm256_unpacklo_epi32(v, v);   // s0 s0 s1 s1 | s4 s4 s5 s5
    const __m256i high = _mm256_unpackhi_epi32(v, v);  // s2 s2 s3 s3 | s6 s6 s7 s7
    auto* a = reinterpret_cast<__m256i*>(acc + 2 * k);
    _mm256_storeu_si256(a, _mm256_add_epi32(_mm256_loadu_si256(a), _mm256_permute2x128_si256(low, high, 0x20)));
    _mm256_storeu_si256(a + 1,
                        _mm256_add_epi32(_mm256_loadu_si256(a + 1), _mm256_permute2x128_si256(low, high, 0x31)));
  }
  add_mono_tail(acc, in, k, count);
}

// The saturating pack works within each half of the register: the quarters
// come out as a0 b0 a1 b1 and are put back in order.
__attribute__((target("avx2"))) void hand_over_shifted_avx2(int32_t* acc, int16_t* out, size_t count, int shift) {
  size_t i = 0;
  const __m256i zero = _mm256_setzero_si256();
  const __m128i by = _mm_cvtsi32_si128(shift);
  for (; i + 16 <= count; i += 16) {
    auto* a = reinterpret_cast<__m256i*>(acc + i);
    const __m256i low = _mm256_sra_epi32(_mm256_loadu_si256(a), by);
    const __m256i high = _mm256_sra_epi32(_mm256_loadu_si256(a + 1), by);
    _mm256_storeu_si256(a, zero);
    _mm256_storeu_si256(a + 1, zero);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i),
                        _mm256_permute4x64_epi64(_mm256_packs_epi32(low, high), 0xD8));
  }
  if (i + 8 <= count) {
    auto* a = reinterpret_cast<__m256i*>(acc + i);
    const __m256i sums = _mm256_sra_epi32(_mm256_loadu_si256(a), by);
    _mm256_storeu_si256(a, zero);
    const __m256i packed = _mm256_packs_epi32(sums, sums);  // a0 a0 | a1 a1
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i),
                     _mm256_castsi256_si128(_mm256_permute4x64_epi64(packed, 0x08)));
    i += 8;
  }
  i += hand_over_shifted4(acc, out, i, count, shift);
  hand_over_shifted_tail(acc, out, i, count, shift);
}


// Thirty-two sums halved with their sign, then packed twice with
// saturation (to 16 bits, then to 8); the packs work within each half of
// the register, so the quarters are put back in order. The offset to
// unsigned is the top bit flipped.
__attribute__((target("avx2"))) void to_unsigned8_avx2(const int32_t* in, uint8_t* out, size_t count) {
  size_t i = 0;
  const __m256i two = _mm256_set1_epi32(2);
  const __m256i top = _mm256_set1_epi8(static_cast<char>(0x80));
  const __m256i order = _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7);
  for (; i + 32 <= count; i += 32) {
    const auto* p = reinterpret_cast<const __m256i*>(in + i);
    __m256i v[4];
    for (int k = 0; k < 4; ++k) v[k] = _mm256_add_epi32(_mm256_srai_epi32(_mm256_loadu_si256(p + k), 1), two);
    const __m256i words = _mm256_packs_epi16(_mm256_packs_epi32(v[0], v[1]), _mm256_packs_epi32(v[2], v[3]));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i),
                        _mm256_xor_si256(_mm256_permutevar8x32_epi32(words, order), top));
  }
  to_unsigned8_tail(in, out, i, count);
}

// Eight outputs at a time: their positions in two registers of four 64-bit
// lanes, whole parts and fractions gathered into eight 32-bit lanes; one
// 32-bit gather at w + k reads both frames of each pair. The 17-bit
// difference times the 16-bit fraction would not fit in 32 bits, so the
// fraction is taken in two bytes: (d x f) >> 16 = (d x hi + (d x lo >> 8)) >> 8,
// both rounded down, exactly.
__attribute__((target("avx2"))) size_t interpolate_avx2(const int16_t* w, size_t n, uint64_t* phase, uint64_t step,
                                                        int16_t* out, size_t most) {
  uint64_t p = *phase;
  size_t made = 0;
  const __m256i lows = _mm256_setr_epi32(0, 2, 4, 6, 0, 2, 4, 6);
  const __m256i byte = _mm256_set1_epi32(0xFF);
  const __m256i steps8 = _mm256_set1_epi64x(static_cast<int64_t>(8 * step));
  __m256i pa = _mm256_setr_epi64x(static_cast<int64_t>(p), static_cast<int64_t>(p + step),
                                  static_cast<int64_t>(p + 2 * step), static_cast<int64_t>(p + 3 * step));
  __m256i pb = _mm256_add_epi64(pa, _mm256_set1_epi64x(static_cast<int64_t>(4 * step)));
  // The eighth output of a group must still lie before w[n].
  while (made + 8 <= most && ((p + 7 * step) >> 32) < n) {
    const __m256i ka = _mm256_permutevar8x32_epi32(_mm256_srli_epi64(pa, 32), lows);
    const __m256i kb = _mm256_permutevar8x32_epi32(_mm256_srli_epi64(pb, 32), lows);
    const __m256i fa = _mm256_permutevar8x32_epi32(_mm256_srli_epi64(pa, 16), lows);
    const __m256i fb = _mm256_permutevar8x32_epi32(_mm256_srli_epi64(pb, 16), lows);
    const __m256i k = _mm256_permute2x128_si256(ka, kb, 0x20);
    const __m256i f = _mm256_and_si256(_mm256_permute2x128_si256(fa, fb, 0x20), _mm256_set1_epi32(0xFFFF));
    const __m256i pair = _mm256_i32gather_epi32(reinterpret_cast<const int*>(w), k, 2);
    const __m256i d0 = _mm256_srai_epi32(_mm256_slli_epi32(pair, 16), 16);
    const __m256i d = _mm256_sub_epi32(_mm256_srai_epi32(pair, 16), d0);
    const __m256i hi = _mm256_mullo_epi32(d, _mm256_srli_epi32(f, 8));
    const __m256i lo = _mm256_mullo_epi32(d, _mm256_and_si256(f, byte));
    const __m256i x = _mm256_add_epi32(d0, _mm256_srai_epi32(_mm256_add_epi32(hi, _mm256_srai_epi32(lo, 8)), 8));
    const __m256i packed = _mm256_permute4x64_epi64(_mm256_packs_epi32(x, x), 0x08);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + made), _mm256_castsi256_si128(packed));
    made += 8;
    p += 8 * step;
    pa = _mm256_add_epi64(pa, steps8);
    pb = _mm256_add_epi64(pb, steps8);
  }
  for (; made < most && (p >> 32) < n; ++made, p += step) out[made] = interpolate_one(w, p);
  *phase = p;
  return made;
}

// The interpolation d0 + ((d1 - d0) x f >> 16) of every 16-bit lane, exactly
// as interpolate_one, in 16 bits: the difference taken modulo 2^16 and
// multiplied as unsigned, less f where it was negative (the unsigned
// difference then stood for it plus 65536). The result lies between d0 and
// d1, so the sum modulo 2^16 is exact.
__attribute__((target("avx2"))) inline __m256i interpolate16(__m256i d0, __m256i d1, __m256i f) {
  const __m256i below = _mm256_and_si256(_mm256_cmpgt_epi16(d0, d1), f);
  return _mm256_add_epi16(d0, _mm256_sub_epi16(_mm256_mulhi_epu16(_mm256_sub_epi16(d1, d0), f), below));
}

// Eight positions at a time, for the interpolations and the voices' runs:
// kept as their whole parts (bits 32 and up) and 32-bit fractions in 32-bit lanes,
// moved on by eight steps with the fractions' carry; the interpolation takes
// a fraction's upper 16 bits.
struct RunPositions {
  __m256i whole, frac, whole8, frac8;
};

__attribute__((target("avx2"))) inline RunPositions run_positions(int64_t pos, int64_t step) {
  // The first four positions and the next four in 64-bit lanes; their upper
  // and lower halves picked out and put side by side.
  const __m256i pa = _mm256_add_epi64(_mm256_set1_epi64x(pos), _mm256_setr_epi64x(0, step, 2 * step, 3 * step));
  const __m256i pb = _mm256_add_epi64(pa, _mm256_set1_epi64x(4 * step));
  const __m256i uppers = _mm256_setr_epi32(1, 3, 5, 7, 1, 3, 5, 7), lowers = _mm256_setr_epi32(0, 2, 4, 6, 0, 2, 4, 6);
  const int64_t eight = 8 * step;
  return {_mm256_permute2x128_si256(_mm256_permutevar8x32_epi32(pa, uppers), _mm256_permutevar8x32_epi32(pb, uppers), 0x20),
          _mm256_permute2x128_si256(_mm256_permutevar8x32_epi32(pa, lowers), _mm256_permutevar8x32_epi32(pb, lowers), 0x20),
          _mm256_set1_epi32(static_cast<int32_t>(eight >> 32)),
          _mm256_set1_epi32(static_cast<int32_t>(static_cast<uint32_t>(eight)))};
}

__attribute__((target("avx2"))) inline void next_positions(RunPositions& p) {
  const __m256i sign = _mm256_set1_epi32(INT32_MIN);
  const __m256i moved = _mm256_add_epi32(p.frac, p.frac8);
  // A fraction that came out below where it was went past one: carry.
  const __m256i carry = _mm256_cmpgt_epi32(_mm256_xor_si256(p.frac, sign), _mm256_xor_si256(moved, sign));
  p.whole = _mm256_sub_epi32(_mm256_add_epi32(p.whole, p.whole8), carry);
  p.frac = moved;
}

// Adds eight stereo frames, left values in l and right in r, to the pairs
// of sums at acc.
__attribute__((target("avx2"))) inline void add_pairs8(int32_t* acc, __m256i l, __m256i r) {
  const __m256i lo = _mm256_unpacklo_epi32(l, r);  // l0 r0 l1 r1 | l4 r4 l5 r5
  const __m256i hi = _mm256_unpackhi_epi32(l, r);  // l2 r2 l3 r3 | l6 r6 l7 r7
  auto* out = reinterpret_cast<__m256i*>(acc);
  _mm256_storeu_si256(out, _mm256_add_epi32(_mm256_loadu_si256(out), _mm256_permute2x128_si256(lo, hi, 0x20)));
  _mm256_storeu_si256(out + 1, _mm256_add_epi32(_mm256_loadu_si256(out + 1), _mm256_permute2x128_si256(lo, hi, 0x31)));
}

// Eight stereo outputs from the frames before (`from`) and after (`to`)
// their positions (a left and a right sample to a 32-bit lane, as the
// outputs come out), with the positions' fractions `frac`, added to the
// pairs at acc; lanes off in `on` add 0.
__attribute__((target("avx2"))) inline void add_stereo8(int32_t* acc, __m256i from, __m256i to, __m256i frac,
                                                        __m256i on) {
  // Each lane's upper 16 fraction bits for both of its samples.
  const __m256i upper = _mm256_set_epi8(15, 14, 15, 14, 11, 10, 11, 10, 7, 6, 7, 6, 3, 2, 3, 2,
                                        15, 14, 15, 14, 11, 10, 11, 10, 7, 6, 7, 6, 3, 2, 3, 2);
  const __m256i out = _mm256_and_si256(interpolate16(from, to, _mm256_shuffle_epi8(frac, upper)), on);
  auto* sums = reinterpret_cast<__m256i*>(acc);
  const __m256i first = _mm256_cvtepi16_epi32(_mm256_castsi256_si128(out));  // l0 r0 .. l3 r3
  const __m256i second = _mm256_cvtepi16_epi32(_mm256_extracti128_si256(out, 1));
  _mm256_storeu_si256(sums, _mm256_add_epi32(_mm256_loadu_si256(sums), first));
  _mm256_storeu_si256(sums + 1, _mm256_add_epi32(_mm256_loadu_si256(sums + 1), second));
}

// The frames before and after the positions of eight stereo outputs, the
// first at p (lanes off in `on` left undefined). Close together (every
// output's frame within the eight from the first output's, which `near` may
// say for certain), the eight frames from the first and the eight after
// them are read at once and each output's pair picked out of them by a
// permute; further apart, the pairs are gathered.
template <bool near>
__attribute__((target("avx2"))) inline void stereo_pairs(const uint32_t* w, uint64_t p, uint64_t step,
                                                         __m256i whole, __m256i on, __m256i& from, __m256i& to) {
  const size_t first = static_cast<size_t>(p >> 32);
  if (near || ((p + 7 * step) >> 32) - first <= 7) {
    const __m256i at = _mm256_sub_epi32(whole, _mm256_set1_epi32(static_cast<int>(first)));
    from = _mm256_permutevar8x32_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(w + first)), at);
    to = _mm256_permutevar8x32_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(w + first + 1)), at);
  } else {
    const int* frames = reinterpret_cast<const int*>(w);
    from = _mm256_mask_i32gather_epi32(_mm256_setzero_si256(), frames, whole, on, 4);
    to = _mm256_mask_i32gather_epi32(_mm256_setzero_si256(), frames + 1, whole, on, 4);
  }
}

// `groups` whole groups of eight stereo outputs from *p on.
template <bool near>
__attribute__((target("avx2"))) void stereo_groups(const uint32_t* w, uint64_t* p, uint64_t step, RunPositions* at8,
                                                   int32_t* acc, size_t groups) {
  const __m256i all = _mm256_set1_epi32(-1);
  for (size_t g = 0; g < groups; ++g) {
    __m256i from, to;
    stereo_pairs<near>(w, *p, step, at8->whole, all, from, to);
    add_stereo8(acc + 16 * g, from, to, at8->frac, all);
    *p += 8 * step;
    next_positions(*at8);
  }
}

// Eight stereo outputs at a time: as many whole groups as lie inside the
// run and the limit, worked out at the start; with steps of at most a frame
// every group's frames lie close together. The outputs left after
// the last whole group are a group of their own whose spare lanes add 0,
// where `most` leaves room for eight.
__attribute__((target("avx2"))) size_t interpolate_stereo_avx2(const uint32_t* w, size_t n, uint64_t* phase,
                                                               uint64_t step, int32_t* acc, size_t most) {
  uint64_t p = *phase;
  RunPositions at8 = run_positions(static_cast<int64_t>(p), static_cast<int64_t>(step));
  const uint64_t end = static_cast<uint64_t>(n) << 32;  // positions inside the run lie below
  size_t groups = 0;
  if (p + 7 * step < end) {
    groups = most / 8;
    if (step != 0) groups = std::min<uint64_t>(groups, (end - 1 - p - 7 * step) / (8 * step) + 1);
  }
  if (step <= (uint64_t{1} << 32)) {
    stereo_groups<true>(w, &p, step, &at8, acc, groups);
  } else {
    stereo_groups<false>(w, &p, step, &at8, acc, groups);
  }
  size_t made = 8 * groups;
  if (made + 8 <= most && p < end) {
    // The outputs whose frame lies inside the run: a first few lanes.
    const __m256i on = _mm256_cmpgt_epi32(_mm256_set1_epi32(static_cast<int>(n)), at8.whole);
    const size_t left = static_cast<size_t>(__builtin_popcount(_mm256_movemask_ps(_mm256_castsi256_ps(on))));
    __m256i from, to;
    stereo_pairs<false>(w, p, step, at8.whole, on, from, to);
    add_stereo8(acc + 2 * made, from, to, at8.frac, on);
    made += left;
    p += left * step;
  }
  for (; made < most && (p >> 32) < n; ++made, p += step) interpolate_stereo_one(w, p, acc + 2 * made);
  *phase = p;
  return made;
}

// As interpolate_avx2, over bytes. The samples' difference is 256 times the
// bytes', so (256 d x f) >> 16 is (d x f) >> 8, which fits in 32 bits. The
// bytes are not
// gathered: each half of the register takes sixteen bytes from where its
// first position lies, and a byte shuffle picks each position's pair out of
// them. With steps of at most four frames the last pair of a half lies
// within its sixteen bytes; longer steps are left to the plain form.
// kAdd: each output is added to both accumulators of a stereo pair in
// `sums` instead of stored in `out`.
template <bool kAdd>
__attribute__((target("avx2"))) size_t interpolate_u8_avx2(const uint8_t* w, size_t n, uint64_t* phase,
                                                           uint64_t step, int16_t* out, int32_t* sums, size_t most) {
  if (step > 4 * (uint64_t{1} << 32)) return 0;
  uint64_t p = *phase;
  size_t made = 0;
  const __m256i byte = _mm256_set1_epi32(0xFF);
  const __m256i half = _mm256_set1_epi32(128);
  // Byte 0 of each lane the pair's first byte, byte 1 the next, bytes 2 and 3 zero.
  const __m256i pick = _mm256_set1_epi32(static_cast<int32_t>(0x80800100u));
  const uint64_t four = 4 * step;
  RunPositions at8 = run_positions(static_cast<int64_t>(p), static_cast<int64_t>(step));
  while (made + 8 <= most && ((p + 7 * step) >> 32) < n) {
    const __m128i first = _mm_loadu_si128(reinterpret_cast<const __m128i*>(w + (p >> 32)));
    const __m128i second = _mm_loadu_si128(reinterpret_cast<const __m128i*>(w + ((p + four) >> 32)));
    const __m256i bytes = _mm256_inserti128_si256(_mm256_castsi128_si256(first), second, 1);
    const __m256i off = _mm256_sub_epi32(at8.whole, _mm256_shuffle_epi32(at8.whole, 0));
    const __m256i pair = _mm256_shuffle_epi8(bytes, _mm256_add_epi32(_mm256_add_epi32(off, _mm256_slli_epi32(off, 8)), pick));
    const __m256i f = _mm256_srli_epi32(at8.frac, 16);
    const __m256i b0 = _mm256_and_si256(pair, byte);
    const __m256i d = _mm256_sub_epi32(_mm256_srli_epi32(pair, 8), b0);
    const __m256i x = _mm256_add_epi32(_mm256_slli_epi32(_mm256_sub_epi32(b0, half), 8),
                                       _mm256_srai_epi32(_mm256_mullo_epi32(d, f), 8));
    if constexpr (kAdd) {
      add_pairs8(sums + 2 * made, x, x);
    } else {
      const __m256i packed = _mm256_permute4x64_epi64(_mm256_packs_epi32(x, x), 0x08);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + made), _mm256_castsi256_si128(packed));
    }
    made += 8;
    p += 8 * step;
    next_positions(at8);
  }
  *phase = p;
  return made;
}

// The lanes of a group that hold frames when `left` frames are left: lane j
// is on (all ones) while j < left.
__attribute__((target("avx2"))) inline __m256i lanes_below(size_t left) {
  const int n = static_cast<int>(std::min<size_t>(left, 8));
  return _mm256_cmpgt_epi32(_mm256_set1_epi32(n), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
}

// The 32-bit words at byte offsets `at` (0 .. 28) of the 32 bytes in
// `window`: each the word of its offset's quarter shifted down by the offset
// within it, with the next word's low bytes shifted in (a shift by 32 gives
// 0, so an offset of 28 never uses the next word).
__attribute__((target("avx2"))) inline __m256i window_words(__m256i window, __m256i at) {
  const __m256i quarter = _mm256_srli_epi32(at, 2);
  const __m256i bits = _mm256_slli_epi32(_mm256_and_si256(at, _mm256_set1_epi32(3)), 3);
  const __m256i low = _mm256_permutevar8x32_epi32(window, quarter);
  const __m256i high = _mm256_permutevar8x32_epi32(window, _mm256_add_epi32(quarter, _mm256_set1_epi32(1)));
  return _mm256_or_si256(_mm256_srlv_epi32(low, bits),
                         _mm256_sllv_epi32(high, _mm256_sub_epi32(_mm256_set1_epi32(32), bits)));
}

// 8-bit data: the byte at each address and the next in the low half of a
// 32-bit word; the value is 16-bit (the byte shifted up 8).
__attribute__((target("avx2"))) inline __m256i run_values8(__m256i bytes, __m256i f) {
  const __m256i d0 = _mm256_srai_epi32(_mm256_slli_epi32(bytes, 24), 24);
  const __m256i d1 = _mm256_srai_epi32(_mm256_slli_epi32(bytes, 16), 24);
  return _mm256_add_epi32(_mm256_slli_epi32(d0, 8), _mm256_srai_epi32(_mm256_mullo_epi32(_mm256_sub_epi32(d1, d0), f), 8));
}

// 16-bit data: both values in the 32-bit word at byte 2a, d0 low, d1 high,
// interpolated in the low 16 bits of the lane (interpolate16) and widened
// with their sign.
__attribute__((target("avx2"))) inline __m256i run_values16(__m256i words, __m256i f) {
  const __m256i x = interpolate16(words, _mm256_srli_epi32(words, 16), f);
  return _mm256_srai_epi32(_mm256_slli_epi32(x, 16), 16);
}

template <int Width>
__attribute__((target("avx2"))) inline __m256i run_values(__m256i words, __m256i f) {
  return Width == 2 ? run_values16(words, f) : run_values8(words, f);
}

// How a run reads its groups' data: eight frames close together out of one
// read of 16 bytes (Width x their spread at most 14 bytes for 8-bit data,
// whose words need two bytes, 12 for 16-bit, which need four), of 32 bytes
// (28), or gathered.
enum class Reach { kSixteen, kThirtyTwo, kGather };

template <int Width>
Reach run_reach(int64_t step) {
  const int64_t spread = 7 * (step < 0 ? -step : step);  // of the eight addresses, at most ceil(spread)
  if (spread <= (int64_t{(Width == 1 ? 14 : 6)} << 32)) return Reach::kSixteen;
  if (spread <= (int64_t{28 / Width} << 32)) return Reach::kThirtyTwo;
  return Reach::kGather;
}

// The data words of a group of eight frames at addresses `a` (lanes on in
// `on` only; the others are left undefined): the 32-bit word at byte
// Width x a of each (of which 8-bit data uses the low two bytes), from the
// lowest address `lowest` on as `reach` says.
template <int Width, Reach reach>
__attribute__((target("avx2"))) inline __m256i run_words(const uint8_t* mem, __m256i a, __m256i on, int64_t lowest) {
  const __m256i at = Width == 2 ? _mm256_slli_epi32(a, 1) : a;
  const uint8_t* from = mem + Width * lowest;
  if constexpr (reach == Reach::kSixteen) {
    // The 16 bytes in both halves of the register; a byte shuffle picks
    // each lane's bytes (offsets o .. o + 3, or o and o + 1 for 8-bit data):
    // the offset (0 .. 15, its low byte) copied to each byte a lane takes,
    // then counted on.
    const __m256i window = _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(from)));
    const __m256i o = _mm256_sub_epi32(at, _mm256_set1_epi32(static_cast<int>(Width * lowest)));
    constexpr char z = static_cast<char>(0x80);  // a zero byte
    const __m256i copy = Width == 2 ? _mm256_setr_epi8(0, 0, 0, 0, 4, 4, 4, 4, 8, 8, 8, 8, 12, 12, 12, 12,
                                                       0, 0, 0, 0, 4, 4, 4, 4, 8, 8, 8, 8, 12, 12, 12, 12)
                                    : _mm256_setr_epi8(0, 0, z, z, 4, 4, z, z, 8, 8, z, z, 12, 12, z, z,
                                                       0, 0, z, z, 4, 4, z, z, 8, 8, z, z, 12, 12, z, z);
    const __m256i counted = _mm256_set1_epi32(Width == 2 ? 0x03020100 : 0x0100);
    return _mm256_shuffle_epi8(window, _mm256_add_epi32(_mm256_shuffle_epi8(o, copy), counted));
  }
  if constexpr (reach == Reach::kThirtyTwo) {
    const __m256i window = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from));
    return window_words(window, _mm256_sub_epi32(at, _mm256_set1_epi32(static_cast<int>(Width * lowest))));
  }
  return _mm256_mask_i32gather_epi32(_mm256_setzero_si256(), reinterpret_cast<const int*>(mem), at, on, 1);
}

// The gains of a group of eight frames, each in the low half of a 64-bit
// lane: frames 0 .. 3 in l03 and r03, frames 4 .. 7 in l47 and r47.
struct GroupGains {
  __m256i l03, r03, l47, r47;
};

__attribute__((target("avx2"))) inline __m256i frames_03(__m256i v) {
  return _mm256_permutevar8x32_epi32(v, _mm256_setr_epi32(0, 0, 1, 1, 2, 2, 3, 3));
}

__attribute__((target("avx2"))) inline __m256i frames_47(__m256i v) {
  return _mm256_permutevar8x32_epi32(v, _mm256_setr_epi32(4, 4, 5, 5, 6, 6, 7, 7));
}

// Gains of their own for each frame, lane j of gl and gr.
__attribute__((target("avx2"))) inline GroupGains group_gains(__m256i gl, __m256i gr) {
  return {frames_03(gl), frames_03(gr), frames_47(gl), frames_47(gr)};
}

// x x g >> 21 needs 40 bits: each frame's value, in the low half of a 64-bit
// lane, is multiplied whole by its gains; bits 21 .. 52 of the left product
// make the lane's low half, those of the right product its high half.
__attribute__((target("avx2"))) inline __m256i pairs_of(__m256i x, __m256i gl, __m256i gr) {
  const __m256i left = _mm256_srli_epi64(_mm256_mul_epi32(x, gl), 21);
  const __m256i right = _mm256_slli_epi64(_mm256_mul_epi32(x, gr), 11);
  return _mm256_blend_epi32(left, right, 0xAA);
}

// The eight values x times the gains of their frames, added to the stereo
// pairs of eight frames at acc: l0 r0 l1 r1 .. l7 r7.
__attribute__((target("avx2"))) inline void add_run_pairs(int32_t* acc, __m256i x, const GroupGains& g) {
  auto* out = reinterpret_cast<__m256i*>(acc);
  _mm256_storeu_si256(out, _mm256_add_epi32(_mm256_loadu_si256(out), pairs_of(frames_03(x), g.l03, g.r03)));
  _mm256_storeu_si256(out + 1, _mm256_add_epi32(_mm256_loadu_si256(out + 1), pairs_of(frames_47(x), g.l47, g.r47)));
}

// A voice's run: whole groups of eight frames, then the frames left over as
// a group whose lanes past the run read no memory and add 0 to the eight
// frames' sums at acc (which must have room for them). The gains are
// `gain_l` and `gain_r` throughout, or with PerFrame the arrays they point
// to, one gain a frame. Each group's data are read as `reach` says.
template <int Width, bool PerFrame, Reach reach>
__attribute__((target("avx2"))) size_t voice_run_in(const uint8_t* mem, int64_t pos, int64_t step, const int32_t* gain_l,
                                                    const int32_t* gain_r, int32_t* acc, size_t count, int32_t* last) {
  __m256i x = _mm256_setzero_si256();  // the values of the latest group
  const __m256i all = _mm256_set1_epi32(-1);
  GroupGains g{};
  if (!PerFrame) {
    g.l03 = g.l47 = _mm256_set1_epi32(*gain_l);
    g.r03 = g.r47 = _mm256_set1_epi32(*gain_r);
  }
  RunPositions p = run_positions(pos, step);
  int64_t lowest_pos = pos + (step < 0 ? 7 * step : 0);  // of the group's lowest address
  size_t k = 0;
  for (; k + 8 <= count; k += 8) {
    const __m256i f = _mm256_srli_epi32(p.frac, 16);
    if (PerFrame) {
      g = group_gains(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(gain_l + k)),
                      _mm256_loadu_si256(reinterpret_cast<const __m256i*>(gain_r + k)));
    }
    x = run_values<Width>(run_words<Width, reach>(mem, p.whole, all, lowest_pos >> 32), f);
    add_run_pairs(acc + 2 * k, x, g);
    lowest_pos += 8 * step;
    next_positions(p);
  }
  if (k < count) {
    const size_t left = count - k;
    const __m256i on = lanes_below(left);
    const __m256i f = _mm256_srli_epi32(p.frac, 16);
    if (PerFrame) g = group_gains(_mm256_maskload_epi32(gain_l + k, on), _mm256_maskload_epi32(gain_r + k, on));
    const int64_t lowest = (pos + static_cast<int64_t>(k) * step + (step < 0 ? static_cast<int64_t>(left - 1) * step : 0)) >> 32;
    x = run_values<Width>(run_words<Width, reach>(mem, p.whole, on, lowest), f);
    add_run_pairs(acc + 2 * k, _mm256_and_si256(x, on), g);  // the spare lanes' values are 0
  }
  if (count > 0) {
    *last = _mm256_cvtsi256_si32(_mm256_permutevar8x32_epi32(x, _mm256_set1_epi32(static_cast<int>((count - 1) % 8))));
  }
  return count;
}

// The run in the form its step allows: close together (run_reach), a
// group's data come out of one read.
template <int Width, bool PerFrame>
__attribute__((target("avx2"))) size_t voice_run_of(const uint8_t* mem, int64_t pos, int64_t step, const int32_t* gain_l,
                                                    const int32_t* gain_r, int32_t* acc, size_t count, int32_t* last) {
  switch (run_reach<Width>(step)) {
    case Reach::kSixteen:
      return voice_run_in<Width, PerFrame, Reach::kSixteen>(mem, pos, step, gain_l, gain_r, acc, count, last);
    case Reach::kThirtyTwo:
      return voice_run_in<Width, PerFrame, Reach::kThirtyTwo>(mem, pos, step, gain_l, gain_r, acc, count, last);
    case Reach::kGather:
      break;
  }
  return voice_run_in<Width, PerFrame, Reach::kGather>(mem, pos, step, gain_l, gain_r, acc, count, last);
}

// Eight frames' gains at a time, each frame's volume worked out on its own
// (ramp_volume_at). (256 + m) x factor fits in 24 bits, and shifted up by
// the volume's top bits e (at most 15) then down by 15 it is the same as
// shifted down by 15 - e.
__attribute__((target("avx2"))) void ramp_gains_avx2(const Ramp& r, size_t from, size_t count, int32_t* gain_l,
                                                     int32_t* gain_r) {
  const __m256i lane = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
  const __m256i wait = _mm256_set1_epi32(r.wait), inc = _mm256_set1_epi32(r.inc), end = _mm256_set1_epi32(r.end);
  const __m256i start = _mm256_set1_epi32(r.volume), one = _mm256_set1_epi32(1);
  const __m256i left = _mm256_set1_epi32(r.left), right = _mm256_set1_epi32(r.right);
  const __m128i shift = _mm_cvtsi32_si128(r.shift);
  const bool up = r.volume < r.end;
  size_t k = 0;
  for (; k + 8 <= count; k += 8) {
    const __m256i at = _mm256_add_epi32(_mm256_set1_epi32(static_cast<int>(from + k)), lane);
    const __m256i begun = _mm256_cmpgt_epi32(_mm256_add_epi32(at, one), wait);  // at >= wait
    const __m256i steps = _mm256_and_si256(begun, _mm256_add_epi32(_mm256_srl_epi32(_mm256_sub_epi32(at, wait), shift), one));
    const __m256i move = _mm256_mullo_epi32(steps, inc);
    const __m256i volume = up ? _mm256_min_epi32(_mm256_add_epi32(start, move), end)
                              : _mm256_max_epi32(_mm256_sub_epi32(start, move), end);
    const __m256i m = _mm256_add_epi32(_mm256_and_si256(volume, _mm256_set1_epi32(0xFF)), _mm256_set1_epi32(256));
    const __m256i down = _mm256_sub_epi32(_mm256_set1_epi32(15), _mm256_srli_epi32(volume, 8));
    const __m256i silent = _mm256_cmpeq_epi32(volume, _mm256_setzero_si256());
    const __m256i gl = _mm256_andnot_si256(silent, _mm256_srlv_epi32(_mm256_mullo_epi32(m, left), down));
    const __m256i gr = _mm256_andnot_si256(silent, _mm256_srlv_epi32(_mm256_mullo_epi32(m, right), down));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(gain_l + k), gl);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(gain_r + k), gr);
  }
  ramp_gains_plain(r, from + k, count - k, gain_l + k, gain_r + k);
}

#endif

const bool g_avx2 = cpu::has_avx2();

}  // namespace

void add_mono_plain(int32_t* acc, const int16_t* in, size_t count) {
  size_t k = 0;
#if defined(__SSE2__)
  for (; k + 4 <= count; k += 4) {
    const __m128i raw = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(in + k));
    const __m128i v = _mm_srai_epi32(_mm_unpacklo_epi16(raw, raw), 16);  // four samples, widened
    auto* a = reinterpret_cast<__m128i*>(acc + 2 * k);
    _mm_storeu_si128(a, _mm_add_epi32(_mm_loadu_si128(a), _mm_unpacklo_epi32(v, v)));
    _mm_storeu_si128(a + 1, _mm_add_epi32(_mm_loadu_si128(a + 1), _mm_unpackhi_epi32(v, v)));
  }
#endif
  add_mono_tail(acc, in, k, count);
}

// Eight frames: left and right interleaved as 16-bit pairs, each widened
// with its sign (moved to the top half and shifted back down).
void add_pair(int32_t* acc, const int16_t* l, const int16_t* r, size_t count) {
  size_t k = 0;
#if defined(__SSE2__)
  for (; k + 8 <= count; k += 8) {
    const __m128i vl = _mm_loadu_si128(reinterpret_cast<const __m128i*>(l + k));
    const __m128i vr = _mm_loadu_si128(reinterpret_cast<const __m128i*>(r + k));
    const __m128i lo = _mm_unpacklo_epi16(vl, vr);  // l0 r0 l1 r1 l2 r2 l3 r3
    const __m128i hi = _mm_unpackhi_epi16(vl, vr);
    const __m128i parts[4] = {_mm_srai_epi32(_mm_unpacklo_epi16(lo, lo), 16), _mm_srai_epi32(_mm_unpackhi_epi16(lo, lo), 16),
                              _mm_srai_epi32(_mm_unpacklo_epi16(hi, hi), 16), _mm_srai_epi32(_mm_unpackhi_epi16(hi, hi), 16)};
    auto* a = reinterpret_cast<__m128i*>(acc + 2 * k);
    for (int q = 0; q < 4; ++q) _mm_storeu_si128(a + q, _mm_add_epi32(_mm_loadu_si128(a + q), parts[q]));
  }
#endif
  for (; k < count; ++k) {
    acc[2 * k] += l[k];
    acc[2 * k + 1] += r[k];
  }
}

void hand_over_plain(int32_t* acc, int16_t* out, size_t count) { hand_over_shifted_plain(acc, out, count, 0); }

void hand_over_shifted_plain(int32_t* acc, int16_t* out, size_t count, int shift) {
  size_t i = 0;
#if defined(__SSE2__)
  const __m128i zero = _mm_setzero_si128();
  const __m128i by = _mm_cvtsi32_si128(shift);
  for (; i + 8 <= count; i += 8) {
    auto* at = reinterpret_cast<__m128i*>(acc + i);
    const __m128i a = _mm_sra_epi32(_mm_loadu_si128(at), by);
    const __m128i b = _mm_sra_epi32(_mm_loadu_si128(at + 1), by);
    _mm_storeu_si128(at, zero);
    _mm_storeu_si128(at + 1, zero);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_packs_epi32(a, b));
  }
#endif
  i += hand_over_shifted4(acc, out, i, count, shift);
  hand_over_shifted_tail(acc, out, i, count, shift);
}

void hand_over_shifted_vector(int32_t* acc, int16_t* out, size_t count, int shift) {
#if MORVEK_AVX2_LOOPS
  if (g_avx2) return hand_over_shifted_avx2(acc, out, count, shift);
#endif
  hand_over_shifted_plain(acc, out, count, shift);
}

void add_mono_vector(int32_t* acc, const int16_t* in, size_t count) {
#if MORVEK_AVX2_LOOPS
  if (g_avx2) return add_mono_avx2(acc, in, count);
#endif
  add_mono_plain(acc, in, count);
}

void hand_over_vector(int32_t* acc, int16_t* out, size_t count) { hand_over_shifted_vector(acc, out, count, 0); }

void low_words_plain(const int32_t* in, uint8_t* out, size_t count) {
  size_t i = 0;
#if defined(__SSE2__)
  for (; i + 8 <= count; i += 8) {
    const auto* p = reinterpret_cast<const __m128i*>(in + i);
    const __m128i a = _mm_srai_epi32(_mm_slli_epi32(_mm_loadu_si128(p), 16), 16);
    const __m128i b = _mm_srai_epi32(_mm_slli_epi32(_mm_loadu_si128(p + 1), 16), 16);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 2 * i), _mm_packs_epi32(a, b));
  }
#endif
  low_words_tail(in, out, i, count);
}

void low_words_vector(const int32_t* in, uint8_t* out, size_t count) {
#if MORVEK_AVX2_LOOPS
  if (g_avx2) return low_words_avx2(in, out, count);
#endif
  low_words_plain(in, out, count);
}

void amplify_plain(const uint8_t* in, int16_t* out, size_t count, int shift) {
  size_t i = 0;
#if defined(__SSE2__)
  const __m128i by = _mm_cvtsi32_si128(shift);
  for (; i + 8 <= count; i += 8) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 2 * i));
    const __m128i low = _mm_srai_epi32(_mm_unpacklo_epi16(v, v), 16);
    const __m128i high = _mm_srai_epi32(_mm_unpackhi_epi16(v, v), 16);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_packs_epi32(_mm_sll_epi32(low, by), _mm_sll_epi32(high, by)));
  }
#endif
  amplify_tail(in, out, i, count, shift);
}

void amplify_vector(const uint8_t* in, int16_t* out, size_t count, int shift) {
#if MORVEK_AVX2_LOOPS
  if (g_avx2) return amplify_avx2(in, out, count, shift);
#endif
  amplify_plain(in, out, count, shift);
}

void to_unsigned8_plain(const int32_t* in, uint8_t* out, size_t count) { to_unsigned8_tail(in, out, 0, count); }

void to_unsigned8_vector(const int32_t* in, uint8_t* out, size_t count) {
#if MORVEK_AVX2_LOOPS
  if (g_avx2) return to_unsigned8_avx2(in, out, count);
#endif
  to_unsigned8_plain(in, out, count);
}

size_t interpolate_plain(const int16_t* w, size_t n, uint64_t* phase, uint64_t step, int16_t* out, size_t most) {
  uint64_t p = *phase;
  size_t made = 0;
  for (; made < most && (p >> 32) < n; ++made, p += step) out[made] = interpolate_one(w, p);
  *phase = p;
  return made;
}

size_t interpolate_vector(const int16_t* w, size_t n, uint64_t* phase, uint64_t step, int16_t* out, size_t most) {
#if MORVEK_AVX2_LOOPS
  if (g_avx2) return interpolate_avx2(w, n, phase, step, out, most);
#endif
  return interpolate_plain(w, n, phase, step, out, most);
}

size_t interpolate_stereo_plain(const uint32_t* w, size_t n, uint64_t* phase, uint64_t step, int32_t* acc,
                                size_t most) {
  uint64_t p = *phase;
  size_t made = 0;
  for (; made < most && (p >> 32) < n; ++made, p += step) interpolate_stereo_one(w, p, acc + 2 * made);
  *phase = p;
  return made;
}

size_t interpolate_stereo_vector(const uint32_t* w, size_t n, uint64_t* phase, uint64_t step, int32_t* acc,
                                 size_t most) {
#if MORVEK_AVX2_LOOPS
  if (g_avx2) return interpolate_stereo_avx2(w, n, phase, step, acc, most);
#endif
  return interpolate_stereo_plain(w, n, phase, step, acc, most);
}

// The reference form: each byte widened to its sample, then the 16-bit
// interpolation's own formula.
size_t interpolate_u8_plain(const uint8_t* w, size_t n, uint64_t* phase, uint64_t step, int16_t* out, size_t most) {
  uint64_t p = *phase;
  size_t made = 0;
  for (; made < most && (p >> 32) < n; ++made, p += step) {
    const size_t k = static_cast<size_t>(p >> 32);
    const int16_t pair[2] = {widen_u8(w[k]), widen_u8(w[k + 1])};
    out[made] = interpolate_one(pair, p & 0xFFFFFFFFu);
  }
  *phase = p;
  return made;
}

size_t interpolate_u8_vector(const uint8_t* w, size_t n, uint64_t* phase, uint64_t step, int16_t* out, size_t most) {
  size_t made = 0;
#if MORVEK_AVX2_LOOPS
  if (g_avx2) made = interpolate_u8_avx2<false>(w, n, phase, step, out, nullptr, most);
#endif
  return made + interpolate_u8_plain(w, n, phase, step, out + made, most - made);
}

size_t interpolate_u8_add_plain(const uint8_t* w, size_t n, uint64_t* phase, uint64_t step, int32_t* sums,
                                size_t most) {
  uint64_t p = *phase;
  size_t made = 0;
  for (; made < most && (p >> 32) < n; ++made, p += step) {
    const size_t k = static_cast<size_t>(p >> 32);
    const int16_t pair[2] = {widen_u8(w[k]), widen_u8(w[k + 1])};
    const int16_t x = interpolate_one(pair, p & 0xFFFFFFFFu);
    sums[2 * made] += x;
    sums[2 * made + 1] += x;
  }
  *phase = p;
  return made;
}

size_t interpolate_u8_add_vector(const uint8_t* w, size_t n, uint64_t* phase, uint64_t step, int32_t* sums,
                                 size_t most) {
  size_t made = 0;
#if MORVEK_AVX2_LOOPS
  if (g_avx2) made = interpolate_u8_avx2<true>(w, n, phase, step, nullptr, sums, most);
#endif
  return made + interpolate_u8_add_plain(w, n, phase, step, sums + 2 * made, most - made);
}

// The voice kernels: all of a run in the vector form, or nothing (the
// caller does it) where the processor or the build has none.
#if MORVEK_AVX2_LOOPS
size_t voice_run_vector(const uint8_t* mem, int64_t pos, int64_t step, int32_t gain_l, int32_t gain_r, int32_t* acc,
                        size_t count, int32_t* last) {
  return g_avx2 && use_vector ? voice_run_of<1, false>(mem, pos, step, &gain_l, &gain_r, acc, count, last) : 0;
}

size_t voice_run16_vector(const uint8_t* mem, int64_t pos, int64_t step, int32_t gain_l, int32_t gain_r, int32_t* acc,
                          size_t count, int32_t* last) {
  return g_avx2 && use_vector ? voice_run_of<2, false>(mem, pos, step, &gain_l, &gain_r, acc, count, last) : 0;
}

size_t voice_ramp_vector(const uint8_t* mem, int64_t pos, int64_t step, const int32_t* gain_l, const int32_t* gain_r,
                         int32_t* acc, size_t count, int32_t* last) {
  return g_avx2 && use_vector ? voice_run_of<1, true>(mem, pos, step, gain_l, gain_r, acc, count, last) : 0;
}

size_t voice_ramp16_vector(const uint8_t* mem, int64_t pos, int64_t step, const int32_t* gain_l, const int32_t* gain_r,
                           int32_t* acc, size_t count, int32_t* last) {
  return g_avx2 && use_vector ? voice_run_of<2, true>(mem, pos, step, gain_l, gain_r, acc, count, last) : 0;
}
#else
size_t voice_run_vector(const uint8_t*, int64_t, int64_t, int32_t, int32_t, int32_t*, size_t, int32_t*) { return 0; }
size_t voice_run16_vector(const uint8_t*, int64_t, int64_t, int32_t, int32_t, int32_t*, size_t, int32_t*) { return 0; }
size_t voice_ramp_vector(const uint8_t*, int64_t, int64_t, const int32_t*, const int32_t*, int32_t*, size_t, int32_t*) {
  return 0;
}
size_t voice_ramp16_vector(const uint8_t*, int64_t, int64_t, const int32_t*, const int32_t*, int32_t*, size_t, int32_t*) {
  return 0;
}
#endif

void ramp_gains_plain(const Ramp& r, size_t from, size_t count, int32_t* gain_l, int32_t* gain_r) {
  for (size_t k = 0; k < count; ++k) {
    const int volume = ramp_volume_at(r, from + k);
    gain_l[k] = ramp_gain(volume, r.left);
    gain_r[k] = ramp_gain(volume, r.right);
  }
}

void ramp_gains_vector(const Ramp& r, size_t from, size_t count, int32_t* gain_l, int32_t* gain_r) {
#if MORVEK_AVX2_LOOPS
  if (g_avx2) return ramp_gains_avx2(r, from, count, gain_l, gain_r);
#endif
  ramp_gains_plain(r, from, count, gain_l, gain_r);
}

bool vector_available() { return g_avx2; }

bool use_vector = cpu::has_avx2();

}  // namespace frame_ops
