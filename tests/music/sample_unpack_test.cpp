// Compressed samples: our compressor's output unpacks to the samples it was
// given (8 and 16 bits, both forms, shapes that drive the width changes),
// cut or damaged input never reads past its bytes and leaves what it cannot
// give silent, and the loader stores unpacked samples as the raw ones.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "it/it_compress.h"
#include "music/sample_unpack.h"
#include "support/music_engine_fixtures.h"

#ifdef MORVEK_HAVE_OPENMPT
#include <libopenmpt/libopenmpt.h>
#endif

namespace {

using namespace music_test;

// Sample shapes, as 16-bit values; 8-bit samples take their high bytes.
struct Shape {
  const char* name;
  size_t length;
  int32_t (*value)(size_t i);
};

int32_t noise(size_t i) {
  uint32_t x = static_cast<uint32_t>(i) * 2654435761u;
  x ^= x >> 13;
  x *= 0x5bd1e995u;
  return static_cast<int16_t>(x >> 8);
}

const Shape kShapes[] = {
    {"silence", 100, [](size_t) { return 0; }},
    {"one sample", 1, [](size_t) { return -32768; }},
    {"slow sine", 3000, [](size_t i) { return static_cast<int32_t>(20000 * std::sin(i * 0.01)); }},
    {"fast sine", 3000, [](size_t i) { return static_cast<int32_t>(32767 * std::sin(i * 0.9)); }},
    {"extremes", 500, [](size_t i) { return i % 2 ? 32767 : -32768; }},
    {"noise", 5000, noise},
    // Quiet stretches then loud ones: every width, narrowing and widening.
    {"bursts", 4000, [](size_t i) { return noise(i) >> ((i / 97) % 16); }},
    // More than one block of either size.
    {"long", 0x8000 * 2 + 123, [](size_t i) { return noise(i) >> ((i / 1000) % 12); }},
};

template <typename T>
std::vector<T> make(const Shape& s) {
  std::vector<T> v(s.length);
  for (size_t i = 0; i < s.length; ++i) {
    const int32_t x = s.value(i);
    v[i] = static_cast<T>(sizeof(T) == 1 ? x >> 8 : x);
  }
  return v;
}

std::vector<uint8_t> compress(const std::vector<int8_t>& v, bool dd) { return it::compress8(v, dd); }
std::vector<uint8_t> compress(const std::vector<int16_t>& v, bool dd) { return it::compress16(v, dd); }

// Unpacks from a heap copy of exactly `size` bytes, so that the sanitizer
// build sees any read past them.
size_t unpack(const std::vector<uint8_t>& packed, size_t size, bool dd, std::vector<int8_t>& out) {
  std::vector<uint8_t> input(packed.begin(), packed.begin() + static_cast<long>(size));
  return sample_unpack::unpack8(sample_unpack::memory_source(input.data(), input.size()), dd, out.data(), out.size());
}
size_t unpack(const std::vector<uint8_t>& packed, size_t size, bool dd, std::vector<int16_t>& out) {
  std::vector<uint8_t> input(packed.begin(), packed.begin() + static_cast<long>(size));
  return sample_unpack::unpack16(sample_unpack::memory_source(input.data(), input.size()), dd, out.data(), out.size());
}

template <typename T>
class SampleUnpackTest : public ::testing::Test {};
using SampleTypes = ::testing::Types<int8_t, int16_t>;
TYPED_TEST_SUITE(SampleUnpackTest, SampleTypes);

TYPED_TEST(SampleUnpackTest, CompressedSamplesUnpackToTheirData) {
  for (const bool dd : {false, true}) {
    for (const Shape& shape : kShapes) {
      const std::vector<TypeParam> data = make<TypeParam>(shape);
      const std::vector<uint8_t> packed = compress(data, dd);
      std::vector<TypeParam> out(data.size(), 99);
      EXPECT_EQ(unpack(packed, packed.size(), dd, out), data.size()) << shape.name << " dd " << dd;
      EXPECT_EQ(out, data) << shape.name << " dd " << dd;
      // The other form's reading gives something else (the forms are told apart).
      if (shape.length > 100 && shape.name != std::string("silence")) {
        std::vector<TypeParam> other(data.size());
        unpack(packed, packed.size(), !dd, other);
        EXPECT_NE(other, data) << shape.name;
      }
    }
  }
}

// A stream cut anywhere gives the samples before the cut and silence after.
TYPED_TEST(SampleUnpackTest, CutInputGivesItsPrefixAndSilence) {
  const std::vector<TypeParam> data = make<TypeParam>(kShapes[6]);  // bursts
  for (const bool dd : {false, true}) {
    const std::vector<uint8_t> packed = compress(data, dd);
    for (size_t cut = 0; cut < packed.size(); cut += 1 + cut / 8) {
      std::vector<TypeParam> out(data.size(), 99);
      const size_t given = unpack(packed, cut, dd, out);
      ASSERT_LT(given, data.size()) << cut;
      for (size_t i = 0; i < given; ++i) ASSERT_EQ(out[i], data[i]) << "cut " << cut << " at " << i;
      for (size_t i = given; i < out.size(); ++i) ASSERT_EQ(out[i], 0) << "cut " << cut << " at " << i;
    }
  }
}

// Damaged streams: every damage stays inside the input and the sample.
TYPED_TEST(SampleUnpackTest, DamagedBlocksStayInsideTheirBytes) {
  const std::vector<TypeParam> data = make<TypeParam>(kShapes[7]);  // long: several blocks
  const std::vector<uint8_t> packed = compress(data, true);
  std::mt19937 rng(7);
  for (int round = 0; round < 200; ++round) {
    std::vector<uint8_t> bad = packed;
    for (int k = 0; k < 1 + round % 5; ++k) bad[rng() % bad.size()] = static_cast<uint8_t>(rng());
    if (round % 3 == 0) bad[0] = bad[1] = 0xFF;  // a block count beyond the input
    std::vector<TypeParam> out(data.size());
    EXPECT_LE(unpack(bad, bad.size(), round % 2 == 0, out), data.size());
  }
}

// Hand-made streams whose first value is a width change the format cannot
// have: the block ends at once, the sample stays silent.
TEST(SampleUnpack, ImpossibleWidthsEndTheBlock) {
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    bool sixteen;
  };
  const Case cases[] = {
      // 8-bit, width 9, value 0x1FF: to width (0x1FF + 1) & 0xFF = 0.
      {"8-bit to width 0", {2, 0, 0xFF, 0x01}, false},
      // 8-bit, width 9, value 0x1FE: to width 0xFF.
      {"8-bit to width 255", {2, 0, 0xFE, 0x01}, false},
      // 16-bit, width 17, value 0x1FFFF: to width 0.
      {"16-bit to width 0", {3, 0, 0xFF, 0xFF, 0x01}, true},
      // 16-bit, width 17, value 0x10011: to width 18.
      {"16-bit to width 18", {3, 0, 0x11, 0x00, 0x01}, true},
  };
  for (const Case& c : cases) {
    std::vector<int16_t> out16(50, 7);
    std::vector<int8_t> out8(50, 7);
    const size_t given = c.sixteen ? unpack(c.bytes, c.bytes.size(), false, out16)
                                   : unpack(c.bytes, c.bytes.size(), false, out8);
    EXPECT_EQ(given, 0u) << c.what;
    for (int i = 0; i < 50; ++i) {
      EXPECT_EQ(c.sixteen ? out16[i] : out8[i], 0) << c.what;
    }
  }
}

// A stream written by hand from the format's rules, so that compressor and
// unpacker cannot agree on a wrong reading: 8-bit; at the first width, 9,
// a difference of 5, then 0x102 (top bit set: to width 0x103 & 0xFF = 3),
// then 3-bit differences 1, 2 and 5 (= -3; 4 would be width 3's change value).
TEST(SampleUnpack, HandWrittenStream) {
  std::vector<bool> bits;
  auto put = [&](uint32_t v, int n) {
    for (int i = 0; i < n; ++i) bits.push_back((v >> i) & 1);
  };
  put(5, 9);
  put(0x102, 9);
  put(1, 3);
  put(2, 3);
  put(5, 3);
  std::vector<uint8_t> stream((bits.size() + 7) / 8);
  for (size_t i = 0; i < bits.size(); ++i) stream[i / 8] |= static_cast<uint8_t>(bits[i] << (i % 8));
  std::vector<uint8_t> file = {static_cast<uint8_t>(stream.size()), 0};
  file.insert(file.end(), stream.begin(), stream.end());
  std::vector<int8_t> out(4);
  EXPECT_EQ(unpack(file, file.size(), false, out), 4u);
  EXPECT_EQ(out, (std::vector<int8_t>{5, 6, 8, 5}));
  // The 2.15 form adds the sums again: 5, 11, 19, 24.
  EXPECT_EQ(unpack(file, file.size(), true, out), 4u);
  EXPECT_EQ(out, (std::vector<int8_t>{5, 11, 19, 24}));
}

class CompressedLoadTest : public ::testing::Test {
 protected:
  void SetUp() override { reset_engine(); }
  void TearDown() override { reset_engine(); }
};

int8_t rounded(int16_t v) { return static_cast<int8_t>(std::min((v + 128) >> 8, 127)); }

// The same samples, stored plainly and in both compressed forms, land in the
// store alike; 16-bit ones rounded to 8 bits.
TEST_F(CompressedLoadTest, CompressedAndPlainSamplesStoreAlike) {
  it::Module m = basic_module(1, 1, 0);
  const std::vector<int8_t> d8 = make<int8_t>(kShapes[6]);
  const std::vector<int16_t> d16 = make<int16_t>(kShapes[6]);
  for (const it::Packing p : {it::Packing::None, it::Packing::IT214, it::Packing::IT215}) {
    it::Sample a, b;
    a.data = d8;
    a.packing = p;
    b.data16 = d16;
    b.packing = p;
    m.samples.push_back(a);
    m.samples.push_back(b);
  }
  ASSERT_EQ(load_module(m), 1);
  EXPECT_EQ(Load_Info.compressed_214, 2);
  EXPECT_EQ(Load_Info.compressed_215, 2);
  EXPECT_EQ(Load_Info.sixteen_bit, 3);
  for (int s = 1; s <= 6; ++s) {
    const SampleHeader& h = sample_header[s];
    ASSERT_EQ(h.length, static_cast<int32_t>(d8.size())) << s;
    EXPECT_EQ(h.flags & (SMP_16BIT | SMP_COMPRESSED), 0) << s;
    const bool sixteen = s % 2 == 0;
    for (size_t i = 0; i < d8.size(); ++i) {
      const int8_t want = sixteen ? rounded(d16[i]) : d8[i];
      ASSERT_EQ(static_cast<int8_t>(Wave_RAM[h.wram_pos * 32 + i]), want) << "sample " << s << " at " << i;
    }
  }
}

// A file that ends inside a compressed sample's blocks still loads; the
// sample's missing part is silent and the loop tail repeats what is there.
TEST_F(CompressedLoadTest, FileEndingInsideTheBlocksLeavesTheRestSilent) {
  it::Module m = basic_module(1, 1, 0);
  it::Sample s;
  s.data = make<int8_t>(kShapes[5]);  // noise
  s.packing = it::Packing::IT215;
  m.samples = {s};
  std::vector<uint8_t> b = it::write_module(m);
  const std::vector<uint8_t> packed = it::compress8(s.data, true);
  b.resize(b.size() - packed.size() / 2);
  ASSERT_EQ(load_bytes(b), 1);
  const SampleHeader& h = sample_header[1];
  ASSERT_EQ(h.length, static_cast<int32_t>(s.data.size()));
  size_t same = 0;
  while (same < s.data.size() && static_cast<int8_t>(Wave_RAM[h.wram_pos * 32 + same]) == s.data[same]) ++same;
  EXPECT_GT(same, 100u);
  EXPECT_LT(same, s.data.size());
  for (size_t i = s.data.size() - 100; i < s.data.size(); ++i) EXPECT_EQ(Wave_RAM[h.wram_pos * 32 + i], 0) << i;
}

#ifdef MORVEK_HAVE_OPENMPT
// The reference player plays our compressed samples exactly as the plain
// ones: our compressor writes the format others read.
TEST(SampleCompressor, ReferencePlayerReadsItsOutput) {
  for (const bool sixteen : {false, true}) {
    for (const it::Packing p : {it::Packing::IT214, it::Packing::IT215}) {
      it::Module plain = basic_module(1, 16, 1);
      plain.samples[0] = it::Sample{};
      if (sixteen) {
        plain.samples[0].data16 = make<int16_t>(kShapes[6]);
      } else {
        plain.samples[0].data = make<int8_t>(kShapes[6]);
      }
      plain.patterns[0].at(0, 0) = {60, 1, 64, 0, 0};
      it::Module packed = plain;
      packed.samples[0].packing = p;
      auto render = [](const it::Module& m) {
        const std::vector<uint8_t> bytes = it::write_module(m);
        openmpt_module* mod = openmpt_module_create_from_memory2(bytes.data(), bytes.size(), nullptr, nullptr,
                                                                 nullptr, nullptr, nullptr, nullptr, nullptr);
        std::vector<int16_t> pcm(22050);
        if (mod != nullptr) {
          openmpt_module_ctl_set_integer(mod, "dither", 0);  // the same bytes on every render
          openmpt_module_read_mono(mod, 44100, pcm.size(), pcm.data());
          openmpt_module_destroy(mod);
        }
        return pcm;
      };
      const std::vector<int16_t> a = render(plain), b = render(packed);
      int loud = 0;
      for (int16_t v : a) loud += v != 0;
      EXPECT_GT(loud, 1000) << sixteen;
      EXPECT_EQ(a, b) << (sixteen ? "16" : "8") << "-bit, form " << static_cast<int>(p);
    }
  }
}
#endif

}  // namespace
