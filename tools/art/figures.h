// The figures as solid models, for the large pictures (title, end
// pictures): the same models the sprites are drawn from.
#pragma once

#include "art/color.h"
#include "art/model.h"

namespace art {

// The man in body coordinates (x forward, y right, z up): pose 0..3 as the
// sprite files, 4 with the axe raised high in triumph.
Model man_model(int pose);
// A morvek walking (swing -1..1), or rearing to strike (rear in radians).
Model beast_model(double swing, double rear, bool dead = false);
// Colour of a material of either figure at a brightness 0..1, from the
// sprite palettes' ramps.
Col hero_colour(int material, float light);
Col beast_colour(int material, float light);

}  // namespace art
