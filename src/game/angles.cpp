#include "game/angles.h"

#include <array>
#include <cmath>

namespace angles {

namespace {

using detail::kHeadings;
using detail::kQuarterSteps;
constexpr int kDegrees = 720;  // whole degrees 0 .. 719

Direction of_radians(double r) { return {std::cos(r), std::sin(r)}; }

// Read at start-up so that the compiler cannot work the tables out itself:
// they must come from the same library functions as the game's own steps.
volatile int g_zero = 0;

// The step's angle exactly as the walking code wrote it: a whole heading
// held in a float, 8 added in float, then widened.
double step_radians(float heading) { return (heading + 8) * 11.25 * 6.28 / 360; }
double degree_radians(double degrees) { return degrees * 6.283 / 360; }

}  // namespace

const std::array<Direction, kHeadings> detail::kStep = [] {
  std::array<Direction, kHeadings> t{};
  for (int h = 0; h < kHeadings; ++h) t[h] = of_radians(step_radians(static_cast<float>(h + g_zero)));
  return t;
}();

namespace {

const std::array<Direction, kDegrees> kWholeDegrees = [] {
  std::array<Direction, kDegrees> t{};
  for (int d = 0; d < kDegrees; ++d) t[d] = of_radians(degree_radians(d + g_zero));
  return t;
}();

}  // namespace

const std::array<Direction, kQuarterSteps> detail::kHeadingDegrees = [] {
  std::array<Direction, kQuarterSteps> t{};
  for (int k = 0; k < kQuarterSteps; ++k) t[k] = of_radians(degree_radians((k + g_zero) * 11.25));
  return t;
}();

Direction detail::step_worked_out(float heading) { return of_radians(step_radians(heading)); }

Direction degrees(double degrees) {
  if (degrees >= 0 && degrees < kDegrees) {
    const int d = static_cast<int>(degrees);
    if (static_cast<double>(d) == degrees) return kWholeDegrees[d];
    const double k = degrees / 11.25;
    const int q = static_cast<int>(k);
    if (q < kQuarterSteps && q * 11.25 == degrees) return detail::kHeadingDegrees[q];
  }
  return of_radians(degree_radians(degrees));
}

}  // namespace angles
