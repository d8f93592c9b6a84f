// The run-time library's generator: drawing many values at once gives what
// as many single draws give, and leaves the generator where they leave it.
#include <gtest/gtest.h>

#include <vector>

#include "pc/crt.h"

namespace {

// Counts below, at and around the four values worked out together; seeds at
// the edges of the state (0, all ones) and one the game uses.
TEST(CrtTest, DrawingManyGivesTheSingleDrawsValues) {
  for (unsigned seed : {0u, 1u, 12345u, 0xFFFFFFFFu})
    for (int count : {0, 1, 3, 4, 5, 7, 8, 9, 64, 257}) {
      crt_srand(seed);
      std::vector<int> plain(count + 1, -1), fast(count + 1, -1);
      crt_rand_draw_plain(plain.data(), count);
      const int plain_next = crt_rand();
      crt_srand(seed);
      crt_rand_draw(fast.data(), count);
      const int fast_next = crt_rand();
      ASSERT_EQ(fast, plain) << "seed " << seed << ", " << count << " values";
      EXPECT_EQ(fast_next, plain_next) << "seed " << seed << ", " << count << " values";
      crt_srand(seed);
      for (int k = 0; k < count; ++k) ASSERT_EQ(crt_rand(), plain[k]) << "seed " << seed << ", value " << k;
    }
}

}  // namespace
