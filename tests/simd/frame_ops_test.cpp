#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <random>
#include <vector>

#include "host/audio_out.h"
#include "simd/frame_ops.h"
#include "sound/smix.h"
#include "support/sb_support.h"

// The vector forms of the sound path's loops against the plain ones, at
// lengths around their groups of eight and sixteen, with values at and
// beyond the 16-bit limits. Where the processor has no AVX2 the vector
// forms are the plain ones, and the test says it skipped.
namespace {

TEST(PlatformFrameOpsTest, VectorFormsEqualPlainForms) {
  if (!frame_ops::vector_available()) GTEST_SKIP() << "this processor has no AVX2: only the plain forms run here";
  std::mt19937 rng(4242);
  const int16_t extremes[] = {-32768, -32767, -1, 0, 1, 32766, 32767};
  const int32_t limits[] = {-32769, -32768, 32767, 32768, -2000000, 2000000};
  for (size_t count : {0u, 1u, 3u, 4u, 7u, 8u, 9u, 15u, 16u, 17u, 31u, 100u, 1023u}) {
    std::vector<int16_t> in(count);
    std::vector<int32_t> acc(2 * count);
    for (size_t i = 0; i < count; ++i) in[i] = i < 7 ? extremes[i] : static_cast<int16_t>(rng());
    for (size_t i = 0; i < acc.size(); ++i)
      acc[i] = i < 6 ? limits[i] : static_cast<int32_t>(rng() % 80000) - 40000;

    std::vector<int32_t> plain_acc = acc, vector_acc = acc;
    frame_ops::add_mono_plain(plain_acc.data(), in.data(), count);
    frame_ops::add_mono_vector(vector_acc.data(), in.data(), count);
    ASSERT_EQ(plain_acc, vector_acc) << count;

    std::vector<int16_t> plain_out(2 * count), vector_out(2 * count);
    frame_ops::hand_over_plain(plain_acc.data(), plain_out.data(), 2 * count);
    frame_ops::hand_over_vector(vector_acc.data(), vector_out.data(), 2 * count);
    ASSERT_EQ(plain_out, vector_out) << count;
    ASSERT_EQ(plain_acc, std::vector<int32_t>(2 * count, 0)) << count;
    ASSERT_EQ(vector_acc, plain_acc) << count;

    // Shifted down first: against the sums shifted and limited one by one.
    for (int shift : {0, 5, 31}) {
      std::vector<int32_t> plain_sums = acc, vector_sums = acc;
      std::vector<int16_t> want(2 * count), plain_shifted(2 * count), vector_shifted(2 * count);
      for (size_t i = 0; i < 2 * count; ++i) want[i] = static_cast<int16_t>(std::clamp(acc[i] >> shift, -32768, 32767));
      frame_ops::hand_over_shifted_plain(plain_sums.data(), plain_shifted.data(), 2 * count, shift);
      frame_ops::hand_over_shifted_vector(vector_sums.data(), vector_shifted.data(), 2 * count, shift);
      ASSERT_EQ(plain_shifted, want) << count << " " << shift;
      ASSERT_EQ(vector_shifted, want) << count << " " << shift;
      ASSERT_EQ(plain_sums, std::vector<int32_t>(2 * count, 0)) << count;
      ASSERT_EQ(vector_sums, plain_sums) << count;
    }

    std::vector<uint8_t> plain_words(2 * count), vector_words(2 * count);
    const std::vector<int32_t> sums(acc.begin(), acc.begin() + static_cast<std::ptrdiff_t>(count));
    frame_ops::low_words_plain(sums.data(), plain_words.data(), count);
    frame_ops::low_words_vector(sums.data(), vector_words.data(), count);
    ASSERT_EQ(plain_words, vector_words) << count;
    for (size_t i = 0; i < count; ++i) {
      ASSERT_EQ(plain_words[2 * i] | plain_words[2 * i + 1] << 8, sums[i] & 0xFFFF) << count << " " << i;
    }

    for (int shift : {0, 1, 6, 15}) {
      std::vector<int16_t> plain_amp(count), vector_amp(count);
      frame_ops::amplify_plain(plain_words.data(), plain_amp.data(), count, shift);
      frame_ops::amplify_vector(plain_words.data(), vector_amp.data(), count, shift);
      ASSERT_EQ(plain_amp, vector_amp) << count << " " << shift;
    }
  }
}

// The resampler's interpolation and the 8-bit card's output bytes, vector
// form against plain: steps that make several outputs per input frame, about
// one, and fewer than one; phases at the edges of a frame; inputs swinging
// between the 16-bit extremes; the output limit falling inside a group of
// eight.
TEST(PlatformFrameOpsTest, VectorInterpolationAndByteOutputEqualPlainForms) {
  if (!frame_ops::vector_available()) GTEST_SKIP() << "this processor has no AVX2: only the plain forms run here";
  std::mt19937 rng(77);
  const uint64_t one = 1ull << 32;
  const uint64_t steps[] = {one / 7, one / 2 + 1, one - 1, one, one + 12345, 2 * one - 1, 5 * one + 99};
  const uint64_t phases[] = {0, 1, one / 2, one - 1, one, 3 * one + 7};
  for (size_t n : {1u, 2u, 7u, 8u, 9u, 17u, 100u}) {
    std::vector<int16_t> w(n + 1);
    for (size_t i = 0; i <= n; ++i) w[i] = i % 3 == 0 ? -32768 : i % 3 == 1 ? 32767 : static_cast<int16_t>(rng());
    for (uint64_t step : steps) {
      for (uint64_t phase : phases) {
        for (size_t most : {size_t{5}, size_t{8}, size_t{13}, size_t{4096}}) {
          std::vector<int16_t> plain(most), vector(most);
          uint64_t pp = phase, pv = phase;
          const size_t made = frame_ops::interpolate_plain(w.data(), n, &pp, step, plain.data(), most);
          ASSERT_EQ(frame_ops::interpolate_vector(w.data(), n, &pv, step, vector.data(), most), made);
          ASSERT_EQ(pv, pp);
          ASSERT_EQ(vector, plain) << n << " " << step << " " << phase << " " << most;
        }
      }
    }
  }
  const int32_t limits[] = {INT32_MIN, INT32_MAX, -32769, -32768, -260, -259, -258, -257, -256, -255,
                            -5, -4, -3, 0, 1, 2, 250, 251, 252, 253, 32767, 32768, 1 << 30, -(1 << 30)};
  for (size_t count : {0u, 1u, 24u, 31u, 32u, 33u, 64u, 95u, 512u}) {
    std::vector<int32_t> in(count);
    for (size_t i = 0; i < count; ++i) in[i] = i < 24 ? limits[i] : static_cast<int32_t>(rng() % 70000) - 35000;
    std::vector<uint8_t> plain(count), vector(count);
    frame_ops::to_unsigned8_plain(in.data(), plain.data(), count);
    frame_ops::to_unsigned8_vector(in.data(), vector.data(), count);
    ASSERT_EQ(vector, plain) << count;
  }
}

// The stereo interpolation into accumulators, vector form against plain and
// against the mono interpolation of each channel: the steps of the card's
// rates (eight outputs' frames within eight input frames or not), steps
// above one, phases at a frame's edges, runs and limits around a group of
// eight, the 16-bit extremes, and the frames past the run (which the vector
// form may read) holding garbage.
TEST(PlatformFrameOpsTest, StereoInterpolationEqualsEachChannelsInterpolation) {
  std::mt19937 rng(91);
  const uint64_t one = 1ull << 32;
  // (A half frame from half a frame on puts a group's last output exactly
  // on the end of eight frames; a whole frame reads the eighth frame after
  // the first output's, a step just above one the ninth.)
  const uint64_t steps[] = {one * 23746 / 44100, one * 38587 / 44100, one * 7 / 8, one * 41160 / 44100, one - 1,
                            one / 2, one, one + 1, one + 12345, 3 * one + 5};
  const uint64_t phases[] = {0, 1, one / 2, one - 1, 2 * one + 3};
  for (size_t n : {1u, 2u, 7u, 8u, 9u, 17u, 100u}) {
    std::vector<int16_t> l(n + 1), r(n + 1);
    std::vector<uint32_t> w(n + 8, 0xDEADBEEFu);
    for (size_t i = 0; i <= n; ++i) {
      l[i] = i % 4 == 0 ? -32768 : i % 4 == 1 ? 32767 : static_cast<int16_t>(rng());
      r[i] = i % 4 == 1 ? -32768 : i % 4 == 2 ? 32767 : static_cast<int16_t>(rng());
      w[i] = static_cast<uint16_t>(l[i]) | static_cast<uint32_t>(static_cast<uint16_t>(r[i])) << 16;
    }
    for (uint64_t step : steps) {
      for (uint64_t phase : phases) {
        for (size_t most : {size_t{5}, size_t{8}, size_t{13}, size_t{4096}}) {
          SCOPED_TRACE(testing::Message() << n << " frames, step " << step << ", phase " << phase << ", " << most);
          std::vector<int16_t> ml(most), mr(most);
          uint64_t pl = phase, pr = phase;
          const size_t made = frame_ops::interpolate_plain(l.data(), n, &pl, step, ml.data(), most);
          frame_ops::interpolate_plain(r.data(), n, &pr, step, mr.data(), most);
          std::vector<int32_t> expect(2 * most + 2, 7);  // the accumulators hold something already
          for (size_t j = 0; j < made; ++j) {
            expect[2 * j] += ml[j];
            expect[2 * j + 1] += mr[j];
          }
          for (bool vector : {false, true}) {
            if (vector && !frame_ops::vector_available()) continue;
            std::vector<int32_t> acc(2 * most + 2, 7);
            uint64_t p = phase;
            const size_t got = vector ? frame_ops::interpolate_stereo_vector(w.data(), n, &p, step, acc.data(), most)
                                      : frame_ops::interpolate_stereo_plain(w.data(), n, &p, step, acc.data(), most);
            ASSERT_EQ(got, made) << (vector ? "vector" : "plain");
            ASSERT_EQ(p, pl) << (vector ? "vector" : "plain");
            ASSERT_EQ(acc, expect) << (vector ? "vector" : "plain");
          }
        }
      }
    }
  }
}

// The interpolation straight from the 8-bit card's bytes, plain and vector
// form, against the 16-bit interpolation of the samples the bytes stand for:
// runs of odd lengths and around the groups of eight, bytes jumping between
// 0 and 255, steps below, at and above one frame, phases at a frame's edges,
// the output limit inside a group; and the same outputs added to stereo
// sums. The bytes after the run are garbage the vector form may read but
// must not use.
TEST(PlatformFrameOpsTest, ByteInterpolationEqualsTheWidenedSamplesInterpolation) {
  std::mt19937 rng(5);
  const uint64_t one = 1ull << 32;
  const uint64_t steps[] = {one / 7, one - 1, one * 23 / 100 * 100 / 23, one, one + 1, 3 * one - 5, 4 * one, 5 * one - 1,
                           4 * one + 1};
  const uint64_t phases[] = {0, 1, one / 2, one - 1, one, 2 * one + 0xFFFF};
  for (size_t n : {1u, 2u, 7u, 8u, 9u, 15u, 16u, 17u, 1023u}) {
    std::vector<uint8_t> w(n + 1 + frame_ops::kBytesReadPast);
    for (size_t i = 0; i <= n; ++i) w[i] = i % 4 == 0 ? 0 : i % 4 == 1 ? 255 : static_cast<uint8_t>(rng());
    for (size_t i = n + 1; i < w.size(); ++i) w[i] = i % 2 ? 0xA5 : 0x5A;
    std::vector<int16_t> wide(n + 1);
    for (size_t i = 0; i <= n; ++i) wide[i] = static_cast<int16_t>((w[i] - 128) * 256);
    for (uint64_t step : steps) {
      for (uint64_t phase : phases) {
        for (size_t most : {size_t{3}, size_t{8}, size_t{13}, size_t{4096}}) {
          SCOPED_TRACE(testing::Message() << n << " " << step << " " << phase << " " << most);
          std::vector<int16_t> ref(most), plain(most), vector(most);
          uint64_t pr = phase, pp = phase, pv = phase;
          const size_t made = frame_ops::interpolate_plain(wide.data(), n, &pr, step, ref.data(), most);
          ASSERT_EQ(frame_ops::interpolate_u8_plain(w.data(), n, &pp, step, plain.data(), most), made);
          ASSERT_EQ(frame_ops::interpolate_u8_vector(w.data(), n, &pv, step, vector.data(), most), made);
          ASSERT_EQ(pp, pr);
          ASSERT_EQ(pv, pr);
          ASSERT_EQ(plain, ref);
          ASSERT_EQ(vector, ref);
          // Added to stereo sums that already hold something: each output
          // on both sides, nothing past the last.
          std::vector<int32_t> expect(2 * most + 2);
          for (size_t i = 0; i < expect.size(); ++i) expect[i] = static_cast<int32_t>(i * 1001) - 40000;
          std::vector<int32_t> sums_plain = expect, sums_vector = expect;
          for (size_t i = 0; i < made; ++i) {
            expect[2 * i] += ref[i];
            expect[2 * i + 1] += ref[i];
          }
          uint64_t ap = phase, av = phase;
          ASSERT_EQ(frame_ops::interpolate_u8_add_plain(w.data(), n, &ap, step, sums_plain.data(), most), made);
          ASSERT_EQ(frame_ops::interpolate_u8_add_vector(w.data(), n, &av, step, sums_vector.data(), most), made);
          ASSERT_EQ(ap, pr);
          ASSERT_EQ(av, pr);
          ASSERT_EQ(sums_plain, expect);
          ASSERT_EQ(sums_vector, expect);
        }
      }
    }
  }
}

// The 8-bit card's bytes are what the mixer's clip table holds for each sum
// (limited to 16 bits first), at and beyond every limit.
TEST(PlatformFrameOpsTest, ByteOutputIsTheClipTable) {
  init_clip8();
  ASSERT_NE(clip_8, nullptr);
  std::vector<int32_t> in;
  for (int32_t v = -33000; v <= 33000; ++v) in.push_back(v);
  for (int32_t v : {INT32_MIN, INT32_MIN + 1, -1000000, 1000000, INT32_MAX - 4, INT32_MAX}) in.push_back(v);
  std::vector<uint8_t> plain(in.size()), vector(in.size());
  frame_ops::to_unsigned8_plain(in.data(), plain.data(), in.size());
  frame_ops::to_unsigned8_vector(in.data(), vector.data(), in.size());
  for (size_t i = 0; i < in.size(); ++i) {
    const uint8_t table = clip_8[std::clamp(in[i], -32768, 32767)];
    ASSERT_EQ(plain[i], table) << in[i];
    ASSERT_EQ(vector[i], table) << in[i];
  }
  free_clip8();
}

// The gains of a volume ramp, plain and vector form, against the ramp moved
// frame by frame (a move after the frame on which each wait runs out): up
// from silence and down to it, across the top bits of the volume, moves
// every 1, 8, 64 and 512 frames with the first wait short or whole, the far
// side of each balance, and stretches starting inside the ramp and around
// the groups of eight.
TEST(PlatformFrameOpsTest, RampGainsFollowTheRampFrameByFrame) {
  const frame_ops::Ramp ramps[] = {
      {0, 0xFFF, 63, 0, 1, 32768, 30583},      // from silence to full, a move every frame
      {0xFFF, 0, 20, 0, 1, 4369, 32768},       // down to silence
      {0x0FE, 0x305, 1, 3, 5, 32768, 0},       // across the top bits, every 8 frames, the first after 5
      {0xA00, 0x9F0, 7, 6, 64, 26214, 32768},  // every 64, a whole wait first
      {0x001, 0x000, 1, 9, 3, 32768, 13107},   // one move to silence after 3 frames
      {0x7FF, 0x800, 63, 0, 2, 0, 32768},      // past the end in one move
  };
  for (const frame_ops::Ramp& r : ramps) {
    // The ramp frame by frame, over its first 1200 frames.
    std::vector<int32_t> want_l, want_r;
    int volume = r.volume, wait = r.wait;
    for (int k = 0; k < 1200; ++k) {
      const int64_t g = volume == 0 ? 0 : int64_t{256 + (volume & 0xFF)} << (volume >> 8);
      want_l.push_back(static_cast<int32_t>(g * r.left >> 15));
      want_r.push_back(static_cast<int32_t>(g * r.right >> 15));
      if (--wait == 0) {
        wait = 1 << r.shift;
        volume = r.volume < r.end ? std::min(volume + r.inc, r.end) : std::max(volume - r.inc, r.end);
      }
    }
    for (size_t from : {size_t{0}, size_t{3}, size_t{8}, size_t{513}}) {
      for (size_t count : {size_t{1}, size_t{7}, size_t{8}, size_t{9}, size_t{23}, size_t{600}}) {
        SCOPED_TRACE(testing::Message() << "ramp from " << r.volume << " to " << r.end << ", frames " << from << " + "
                                        << count);
        for (bool vector : {false, true}) {
          if (vector && !frame_ops::vector_available()) continue;
          std::vector<int32_t> gl(count), gr(count);
          (vector ? frame_ops::ramp_gains_vector : frame_ops::ramp_gains_plain)(r, from, count, gl.data(), gr.data());
          ASSERT_TRUE(std::equal(gl.begin(), gl.end(), want_l.begin() + from)) << (vector ? "vector" : "plain");
          ASSERT_TRUE(std::equal(gr.begin(), gr.end(), want_r.begin() + from)) << (vector ? "vector" : "plain");
        }
      }
    }
  }
}

}  // namespace

namespace {

// The output's accumulators as streams reach them: frames one stream writes
// alone, frames two streams share, a gap between streams, a stream whose
// first write is a single frame, and a window that wraps round more than
// once.
struct PlatformAudioAccumulatorTest : ::testing::Test {
  sbtest::VirtualHost host;
  sbtest::CaptureSink sink{44100};
  uint64_t first = 0;  // the output's frame at host.start

  void SetUp() override {
    pc::set_host(&host);
    audio_out::open(&sink);
    first = static_cast<uint64_t>(static_cast<unsigned __int128>(host.start) * 44100 / pc::kSecond);
  }
  void TearDown() override {
    audio_out::close();
    pc::set_host(nullptr);
  }
  // The machine time of output frame `first + f`.
  pc::Time time_of(uint64_t f) const { return static_cast<pc::Time>((first + f) * pc::kSecond / 44100 + 1); }
  // A same-rate mono stream from frame f: `pieces` writes that continue one
  // another (the first primes the stream, the rest take the straight path).
  void stream(uint64_t f, const std::vector<int16_t>& v, std::vector<size_t> pieces, audio_out::Source& s) {
    size_t at = 0;
    for (size_t n : pieces) {
      s.write_mono_s16(time_of(f) + static_cast<pc::Time>(at * pc::kSecond / 44100), 44100, v.data() + at, n);
      at += n;
    }
  }
};

TEST_F(PlatformAudioAccumulatorTest, StreamsSumWhereverTheyFirstReachAFrame) {
  std::vector<int16_t> a(100), b(200), c(100);
  for (int k = 0; k < 100; ++k) a[k] = static_cast<int16_t>(3 * k + 1);
  for (int k = 0; k < 200; ++k) b[k] = static_cast<int16_t>(-5 * k - 7);
  for (int k = 0; k < 100; ++k) c[k] = static_cast<int16_t>(1000 + k);
  audio_out::Source sa, sb, sc;
  stream(0, a, {10, 90}, sa);
  stream(50, b, {10, 100, 90}, sb);  // over a's frames, then past them
  stream(400, c, {1, 99}, sc);       // after a gap; a first write of one frame
  host.run_for(20'000'000);
  audio_out::close();
  ASSERT_GE(sink.frames.size(), 2u * 600);
  for (int f = 0; f < 600; ++f) {
    // Each stream holds its last sample back: it plays when the next comes.
    int want = 0;
    if (f < 99) want += a[f];
    if (f >= 50 && f < 249) want += b[f - 50];
    if (f >= 400 && f < 499) want += c[f - 400];
    ASSERT_EQ(sink.frames[2 * f], want) << f;
    ASSERT_EQ(sink.frames[2 * f + 1], want) << f;
  }
}

TEST_F(PlatformAudioAccumulatorTest, TheWindowWrapsRound) {
  const size_t n = 150000;  // more than twice the window of 65536 frames
  std::vector<int16_t> v(n);
  for (size_t k = 0; k < n; ++k) v[k] = static_cast<int16_t>((k * 7919) % 65536 - 32768);
  audio_out::Source s;
  for (size_t at = 0; at < n; at += 1000) {
    const size_t piece = std::min<size_t>(1000, n - at);
    s.write_mono_s16(time_of(at), 44100, v.data() + at, piece);
    host.t = time_of(at + piece);  // the output hands over what is complete
    pc::poll();
  }
  audio_out::close();
  ASSERT_GE(sink.frames.size(), 2 * (n - 1));
  for (size_t k = 0; k + 1 < n; ++k) {
    ASSERT_EQ(sink.frames[2 * k], v[k]) << k;
    ASSERT_EQ(sink.frames[2 * k + 1], v[k]) << k;
  }
}

}  // namespace
