// The angle tables against the expressions the game worked out at every step:
// the same bits for every whole heading and degree, and for angles off the
// tables (fractions, negatives, beyond the tables' ends), which are worked
// out as before.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "game/angles.h"

namespace {

volatile double g_one = 1;  // keeps the compiler from working the expected values out itself

bool same_bits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

TEST(GameAnglesTest, TablesHoldTheStepsOwnBits) {
  for (float heading : {0.0f, 1.0f, 7.0f, 31.0f, 32.0f, 33.0f, 45.0f, -1.0f, 0.5f, 30.75f, 1e9f}) {
    volatile float held = heading;
    const double want_r = (held + 8) * 11.25 * 6.28 / 360;
    const angles::Direction d = angles::step(heading);
    EXPECT_TRUE(same_bits(d.c, std::cos(want_r * g_one)) && same_bits(d.s, std::sin(want_r * g_one))) << heading;
  }
  for (int h = 0; h < 32; ++h) {
    const double want_r = (static_cast<float>(h) + 8) * 11.25 * 6.28 / 360 * g_one;
    const angles::Direction d = angles::step(static_cast<float>(h));
    EXPECT_TRUE(same_bits(d.c, std::cos(want_r)) && same_bits(d.s, std::sin(want_r))) << h;
  }
  for (int k = -8; k < 800; ++k) {
    for (double degrees : {static_cast<double>(k), k * 11.25, k + 0.5, k * 11.25 + 0.001}) {
      const double a = degrees * g_one * 6.283 / 360;
      const angles::Direction d = angles::degrees(degrees);
      ASSERT_TRUE(same_bits(d.c, std::cos(a)) && same_bits(d.s, std::sin(a))) << degrees;
    }
  }
}

// Steering's angles of whole headings: the same bits as asking for k x 11.25
// degrees, in the table and beyond its ends.
TEST(GameAnglesTest, QuarterStepsAreTheirDegrees) {
  for (int k = -3; k < 70; ++k) {
    const angles::Direction want = angles::degrees(k * 11.25 * g_one);
    const angles::Direction d = angles::quarter_steps(k);
    EXPECT_TRUE(same_bits(d.c, want.c) && same_bits(d.s, want.s)) << k;
  }
}

}  // namespace
