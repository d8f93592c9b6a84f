// The cosines and sines of the angles the game steps and steers by, from
// tables filled at start-up by the very expressions the game used to work out
// at every step (so they hold the same bits). The man and the horde only ever
// face whole headings (32 of them, 11.25 degrees apart) and the horde's rally
// points lie at whole degrees; any other angle is worked out as before.
#pragma once

#include <array>

namespace angles {

struct Direction {
  double c, s;  // cosine, sine
};

namespace detail {
constexpr int kHeadings = 32;
constexpr int kQuarterSteps = 64;  // multiples of 11.25 degrees, 0 .. 708.75
extern const std::array<Direction, kHeadings> kStep;
extern const std::array<Direction, kQuarterSteps> kHeadingDegrees;
Direction step_worked_out(float heading);
}  // namespace detail

// Stepping along heading `heading` (whole 0 .. 31 from the tables):
// the angle (heading + 8) x 11.25 x 6.28 / 360 in radians. The table case is
// inline: the horde steps every morvek every frame.
inline Direction step(float heading) {
  const int h = static_cast<int>(heading);
  if (h >= 0 && h < detail::kHeadings && static_cast<float>(h) == heading) return detail::kStep[h];
  return detail::step_worked_out(heading);
}
// The angle `degrees` x 6.283 / 360 in radians (whole degrees and multiples
// of 11.25 below 720 from the tables).
Direction degrees(double degrees);
// The angle k x 11.25 degrees for whole k in 0 .. 63: the same bits as
// degrees(k * 11.25), without working out which table holds it.
inline Direction quarter_steps(int k) {
  return k >= 0 && k < detail::kQuarterSteps ? detail::kHeadingDegrees[k] : degrees(k * 11.25);
}

}  // namespace angles
