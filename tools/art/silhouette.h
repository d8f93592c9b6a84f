// Figures against the sky for the large pictures: the axeman as a dark
// silhouette of tapered limbs and a bladed axe, edged with light from
// behind, as end screens of the period liked to show their hero.
#pragma once

#include "art/canvas.h"

namespace art {

struct SilhouetteStyle {
  Col body{0.03f, 0.02f, 0.02f};
  Col rim{1.0f, 0.45f, 0.2f};  // light from behind, along the edge toward it
  float light_x = 1, light_y = -0.3f;  // direction toward that light
  float rim_width = 2.5f;
};

enum class ManStance { Raised, Ready };

// The axeman standing on (x, feet_y), `height` pixels from feet to crown,
// facing right (or left when `mirror`).
void paint_axeman(Canvas& c, float x, float feet_y, float height, bool mirror, ManStance stance,
                  const SilhouetteStyle& style);

}  // namespace art

namespace art {

// A great axe lying at an angle: the handle's butt at (x, y), the handle
// `length` pixels long toward `angle` (radians, y down), blood on the blade.
void paint_fallen_axe(Canvas& c, float x, float y, float length, float angle);

}  // namespace art
