// The clock conversions a * b / c, rounded down and up: the 64-bit form
// while the product fits and the 128-bit form beyond, against the 128-bit
// quotient itself, at products just below, at and above 2^64 and at the
// rounding's edges (exact quotients, a remainder of one, c - 1 short of
// overflowing the rounding).
#include <gtest/gtest.h>

#include <cstdint>

#include "pc/muldiv.h"

namespace {

using u128 = unsigned __int128;

TEST(MulDivTest, EqualsTheWideQuotientAroundTheEdgeOfSixtyFourBits) {
  constexpr uint64_t kMax = UINT64_MAX;
  const struct {
    uint64_t a, b, c;
  } cases[] = {
      {0, 617400, 26000000000ull},
      {1, 617400, 26000000000ull},
      {26000000000ull, 617400, 26000000000ull},  // exact
      {26000000001ull, 617400, 26000000000ull},
      {kMax, 1, 1},
      {kMax, 1, 7},
      {kMax / 617400, 617400, 26000000000ull},        // the largest product that fits
      {kMax / 617400 + 1, 617400, 26000000000ull},    // the first that does not
      {1ull << 32, 1ull << 32, 3},                    // exactly 2^64
      {(1ull << 32) - 1, (1ull << 32) + 1, 1000},     // 2^64 - 1
      {kMax - 5, 1, 10},                              // rounding up would overflow 64 bits
      {kMax, kMax, kMax},
      {kMax, 26000000000ull, 617400},
      {123456789012345ull, 14000000000ull, 617400},
  };
  for (const auto& t : cases) {
    SCOPED_TRACE(testing::Message() << t.a << " * " << t.b << " / " << t.c);
    const u128 product = static_cast<u128>(t.a) * t.b;
    const u128 down = product / t.c, up = (product + t.c - 1) / t.c;
    if (down <= kMax) EXPECT_EQ(pc::mul_div(t.a, t.b, t.c), static_cast<uint64_t>(down));
    if (up <= kMax) EXPECT_EQ(pc::mul_div_up(t.a, t.b, t.c), static_cast<uint64_t>(up));
  }
}

}  // namespace
