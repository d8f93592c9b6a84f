#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "platform/frame_ops.h"

// The vector forms of the output's loops against the plain ones, at lengths
// around their groups of eight and sixteen, with values at and beyond the
// 16-bit limits. Where the processor has no vector form both sides are the
// plain one.
namespace {

TEST(PlatformFrameOpsTest, VectorFormsEqualPlainForms) {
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
  }
}

}  // namespace
