#include "game/blood.h"

#include <algorithm>
#include <cmath>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "game/sfx.h"
#include "game/world.h"
#include "graphics/draw.h"
#include "graphics/graphics.h"
#include "pc/crt.h"

float blood_x[kDrops], blood_y[kDrops], blood_xs[kDrops], blood_ys[kDrops];
int32_t blood_count;
float chunk_x[kChunks], chunk_y[kChunks], chunk_xs[kChunks], chunk_ys[kChunks];
int32_t chunk_frame[kChunks], chunk_type[kChunks];
int32_t chunk_count;

namespace {

constexpr int kDropColour = 66;
constexpr int kChunkSlot = 9;  // "chunks.frm" in the frame store
constexpr int kSlotBytes = 51200;
constexpr int kFrameBytes = 1600;

// Small random wobble added to a launch speed: -0.25 .. +0.24.
double Jitter() { return random_below(50) / 100.0 - 0.25; }

bool Resting(float xs, float ys) { return xs > -0.5f && xs < 0.5f && ys > -0.5f && ys < 0.5f; }

int32_t Advance(int32_t index, int size) { return index + 1 >= size ? 0 : index + 1; }

const uint8_t* ChunkPicture(int c) {
  return Sprites + kChunkSlot * kSlotBytes + (8 * (chunk_type[c] - 1) + chunk_frame[c]) * kFrameBytes;
}

void MoveChunks() {
  for (int c = 0; c < kChunks; ++c) {
    if (chunk_type[c] == 0) continue;
    if (++chunk_frame[c] > 7) chunk_frame[c] = 0;
    Blit(ChunkPicture(c), static_cast<int>(chunk_x[c] - rx - 20), static_cast<int>(chunk_y[c] - ry - 20));

    // A flying chunk leaves a trail of one drop per frame.
    blood_count = Advance(blood_count, kDrops);
    blood_x[blood_count] = chunk_x[c];
    blood_y[blood_count] = chunk_y[c];
    blood_xs[blood_count] = chunk_xs[c] + Jitter();
    blood_ys[blood_count] = chunk_ys[c] + Jitter();

    chunk_x[c] += chunk_xs[c];
    chunk_y[c] += chunk_ys[c];
    chunk_xs[c] *= 0.97;
    chunk_ys[c] *= 0.97;
    if (chunk_x[c] > 630) chunk_xs[c] = -chunk_xs[c];
    if (chunk_y[c] > 390) chunk_ys[c] = -chunk_ys[c];
    if (chunk_x[c] < 10) chunk_xs[c] = -chunk_xs[c];
    if (chunk_y[c] < 10) chunk_ys[c] = -chunk_ys[c];

    if (Resting(chunk_xs[c], chunk_ys[c])) {
      StartFX(11, 255, 29000 + random_below(4000), 128);  // the squelch
      BlitBG(ChunkPicture(c), static_cast<int>(chunk_x[c] - 20), static_cast<int>(chunk_y[c] - 20));
      chunk_type[c] = 0;
    }
  }
}

}  // namespace

void MoveDropsPlain() {
  const double slow = Gore_Flag == 0 ? 0.9 : 0.84;
  for (int k = 0; k < kDrops; ++k) {
    // Most of the ring is drops that are gone: their place (kRetired, beyond
    // the world's right edge) is off the screen wherever the window is, so
    // the test below would only retire them again.
    if (blood_x[k] == kRetired) continue;
    const int sx = static_cast<int>(blood_x[k] - rx);
    const int sy = static_cast<int>(blood_y[k] - ry);
    if (!(sx > 0 && sx < 320 && sy > 0 && sy < 200)) {
      blood_x[k] = kRetired;  // off the screen: gone without a trace
      continue;
    }
    Virtual[sy * 320 + sx] = kDropColour;
    blood_x[k] += blood_xs[k];
    blood_y[k] += blood_ys[k];
    blood_xs[k] *= slow;
    blood_ys[k] *= slow;
    if (Resting(blood_xs[k], blood_ys[k])) {
      // It lands where it was drawn this frame, before the move.
      const int at = (sy + ry) * 640 + (sx + rx);
      Background[at] = Gore_Flag == 0 ? Blood[at] : kDropColour;
      blood_x[k] = kRetired;
    }
  }
}

// Four drops at a time: the ring is mostly retired drops and the live ones
// lie together (a spray fills neighbouring places), so whole groups are
// passed over; a live group is moved in the vector registers and only its
// pixels and stains are written one by one. The pixels a frame writes are
// the same whatever their order (every drop draws the same colour, every
// stain at a place is that place's one colour). Gives MoveDropsPlain's ring,
// screen and ground to the bit.
void MoveDrops() {
#if defined(__SSE2__)
  const double slow = Gore_Flag == 0 ? 0.9 : 0.84;
  const __m128 retired = _mm_set1_ps(kRetired);
  const __m128 left = _mm_set1_ps(static_cast<float>(rx)), top = _mm_set1_ps(static_cast<float>(ry));
  const __m128d slow2 = _mm_set1_pd(slow);
  const __m128 low = _mm_set1_ps(-0.5f), high = _mm_set1_ps(0.5f);
  for (int k = 0; k < kDrops; k += 4) {
    if (k % 16 == 0) {  // sixteen retired drops, most of the ring, passed over at once
      const __m128 a = _mm_or_ps(_mm_cmpneq_ps(_mm_loadu_ps(blood_x + k), retired),
                                 _mm_cmpneq_ps(_mm_loadu_ps(blood_x + k + 4), retired));
      const __m128 b = _mm_or_ps(_mm_cmpneq_ps(_mm_loadu_ps(blood_x + k + 8), retired),
                                 _mm_cmpneq_ps(_mm_loadu_ps(blood_x + k + 12), retired));
      if (_mm_movemask_ps(_mm_or_ps(a, b)) == 0) {
        k += 12;
        continue;
      }
    }
    const __m128 x = _mm_loadu_ps(blood_x + k);
    if (_mm_movemask_ps(_mm_cmpneq_ps(x, retired)) == 0) continue;
    const __m128 y = _mm_loadu_ps(blood_y + k);
    const __m128i sx = _mm_cvttps_epi32(_mm_sub_ps(x, left));
    const __m128i sy = _mm_cvttps_epi32(_mm_sub_ps(y, top));
    const __m128i on = _mm_and_si128(
        _mm_and_si128(_mm_cmpgt_epi32(sx, _mm_setzero_si128()), _mm_cmplt_epi32(sx, _mm_set1_epi32(320))),
        _mm_and_si128(_mm_cmpgt_epi32(sy, _mm_setzero_si128()), _mm_cmplt_epi32(sy, _mm_set1_epi32(200))));
    const __m128 onf = _mm_castsi128_ps(on);
    const __m128 xs = _mm_loadu_ps(blood_xs + k), ys = _mm_loadu_ps(blood_ys + k);
    // The speeds slow down in double precision, as the plain form's float
    // times double does, and are rounded back to float.
    const __m128 xs2 = _mm_movelh_ps(_mm_cvtpd_ps(_mm_mul_pd(_mm_cvtps_pd(xs), slow2)),
                                     _mm_cvtpd_ps(_mm_mul_pd(_mm_cvtps_pd(_mm_movehl_ps(xs, xs)), slow2)));
    const __m128 ys2 = _mm_movelh_ps(_mm_cvtpd_ps(_mm_mul_pd(_mm_cvtps_pd(ys), slow2)),
                                     _mm_cvtpd_ps(_mm_mul_pd(_mm_cvtps_pd(_mm_movehl_ps(ys, ys)), slow2)));
    const __m128 resting = _mm_and_ps(_mm_and_ps(_mm_cmpgt_ps(xs2, low), _mm_cmplt_ps(xs2, high)),
                                      _mm_and_ps(_mm_cmpgt_ps(ys2, low), _mm_cmplt_ps(ys2, high)));
    const int drawn = _mm_movemask_ps(onf);
    const int landed = drawn & _mm_movemask_ps(resting);
    if (drawn) {
      alignas(16) int32_t px[4], py[4];
      _mm_store_si128(reinterpret_cast<__m128i*>(px), sx);
      _mm_store_si128(reinterpret_cast<__m128i*>(py), sy);
      for (int j = 0; j < 4; ++j) {
        if (!(drawn >> j & 1)) continue;
        Virtual[py[j] * 320 + px[j]] = kDropColour;
        if (landed >> j & 1) {
          // It lands where it was drawn this frame, before the move.
          const int at = (py[j] + ry) * 640 + (px[j] + rx);
          Background[at] = Gore_Flag == 0 ? Blood[at] : kDropColour;
        }
      }
    }
    // Off the screen or landed: retired; drawn: moved on. A drop off the
    // screen keeps its place's other numbers.
    const __m128 all = _mm_castsi128_ps(_mm_set1_epi32(-1));
    const __m128 off = _mm_andnot_ps(onf, all);
    const __m128 retire = _mm_or_ps(off, _mm_and_ps(onf, resting));
    const __m128 moved_x = _mm_add_ps(x, xs);
    _mm_storeu_ps(blood_x + k, _mm_or_ps(_mm_and_ps(retire, retired), _mm_andnot_ps(retire, moved_x)));
    _mm_storeu_ps(blood_y + k, _mm_or_ps(_mm_and_ps(onf, _mm_add_ps(y, ys)), _mm_andnot_ps(onf, y)));
    _mm_storeu_ps(blood_xs + k, _mm_or_ps(_mm_and_ps(onf, xs2), _mm_andnot_ps(onf, xs)));
    _mm_storeu_ps(blood_ys + k, _mm_or_ps(_mm_and_ps(onf, ys2), _mm_andnot_ps(onf, ys)));
  }
#else
  MoveDropsPlain();
#endif
}

void SprayPlain(int x, int y, int angle, int amount) {
  if (amount <= 0) return;
  const double r = ((angle + 220) % 360) * 6.283 / 360;
  const double c = std::cos(r), s = std::sin(r);
  const int drops = Gore_Flag == 0 ? 4 * amount : amount;
  for (int n = 0; n < drops; ++n) {
    blood_x[blood_count] = static_cast<float>(x);
    blood_y[blood_count] = static_cast<float>(y);
    if (Gore_Flag != 0) {
      blood_xs[blood_count] = (20 + random_below(90)) * c / 20;
      blood_ys[blood_count] = (20 + random_below(90)) * s / 20;
      blood_xs[blood_count] += Jitter();
      blood_ys[blood_count] += Jitter();
    } else {
      blood_xs[blood_count] = (50 + random_below(150)) * c / 40;
      blood_ys[blood_count] = (50 + random_below(150)) * s / 40;
      blood_xs[blood_count] += random_below(100) / 50.0 - 1.0;
      blood_ys[blood_count] += random_below(100) / 50.0 - 1.0;
    }
    blood_count = Advance(blood_count, kDrops);
  }
}

namespace {

// The wobbles a drop's speeds get, by the random number they come from:
// r / 100 - 0.25 (r below 50) in the normal mode, r / 50 - 1 (r below 100)
// in the extra-gore one. Filled at start-up by the very expressions the
// spray worked out for each drop.
template <int kCount>
struct Wobbles {
  double of[kCount];
  Wobbles(double divisor, double shift) {
    for (int r = 0; r < kCount; ++r) of[r] = r / divisor - shift;
  }
};
const Wobbles<50> kWobble(100.0, 0.25);
const Wobbles<100> kGoreWobble(50.0, 1.0);

#if defined(__SSE2__)
// `count` drops from (fx, fy) with speeds (base + r) x (c, s) / divisor plus
// a wobble each: the random numbers are all drawn first (four a drop, in the
// plain form's order, four side by side) and reduced by constant divisors, then two drops'
// speeds are divided at once, so that no division waits on the generator.
template <bool kGore>
void SprayDrops(float fx, float fy, double c, double s, int count) {
  constexpr int base = kGore ? 50 : 20, spread = kGore ? 150 : 90, wobbles = kGore ? 100 : 50;
  const double* wobble = kGore ? kGoreWobble.of : kWobble.of;
  const __m128d divisor = _mm_set1_pd(kGore ? 40 : 20);
  constexpr int kBatch = 64;
  int r[4 * kBatch + 4];
  for (int done = 0; done < count; done += kBatch) {
    const int n = std::min(kBatch, count - done);
    crt_rand_draw(r, 4 * n);
    r[4 * n] = r[4 * n + 1] = 0;  // the odd drop's partner: worked out, not kept
    // Each number is reduced where it is used: rewriting them in place made
    // the loads here wait on stores they only partly overlap.
    const auto launch = [&](int k) { return _mm_set_pd((base + r[k + 1] % spread) * s, (base + r[k] % spread) * c); };
    for (int k = 0; k < 4 * n; k += 8) {
      alignas(16) double first[2], second[2];
      const __m128d q0 = _mm_div_pd(launch(k), divisor);
      const __m128d q1 = _mm_div_pd(launch(k + 4), divisor);
      _mm_store_pd(first, q0);
      _mm_store_pd(second, q1);
      for (int d = 0; d < 2 && k + 4 * d < 4 * n; ++d) {
        const double* speed = d == 0 ? first : second;
        const int* w = r + k + 4 * d + 2;
        const float xs = static_cast<float>(speed[0]), ys = static_cast<float>(speed[1]);
        blood_x[blood_count] = fx;
        blood_y[blood_count] = fy;
        blood_xs[blood_count] = static_cast<float>(xs + wobble[w[0] % wobbles]);
        blood_ys[blood_count] = static_cast<float>(ys + wobble[w[1] % wobbles]);
        blood_count = Advance(blood_count, kDrops);
      }
    }
  }
}
#endif

}  // namespace

// SprayPlain's drops to the bit, with the random numbers drawn in the same
// order: the wobbles come from tables and each drop's two speeds are divided
// in one packed division (each lane rounds as a division of its own), which
// took most of a spray's time.
void Spray(int x, int y, int angle, int amount) {
#if defined(__SSE2__)
  if (amount <= 0) return;
  const double r = ((angle + 220) % 360) * 6.283 / 360;
  const double c = std::cos(r), s = std::sin(r);
  const float fx = static_cast<float>(x), fy = static_cast<float>(y);
  if (Gore_Flag == 0)
    SprayDrops<true>(fx, fy, c, s, 4 * amount);
  else
    SprayDrops<false>(fx, fy, c, s, amount);
#else
  SprayPlain(x, y, angle, amount);
#endif
}

void LaunchChunk(float x, float y, int type, double degrees) {
  const double l = degrees * 6.283 / 360;
  const int c = chunk_count;
  chunk_x[c] = x;
  chunk_y[c] = y;
  chunk_type[c] = type;
  chunk_frame[c] = 0;
  chunk_xs[c] = (20 + random_below(90)) * std::cos(l) / 20;
  chunk_ys[c] = (20 + random_below(90)) * std::sin(l) / 20;
  chunk_xs[c] += Jitter();
  chunk_ys[c] += Jitter();
  chunk_count = Advance(chunk_count, kChunks);
}

void do_blood() {
  MoveDrops();
  MoveChunks();
}
