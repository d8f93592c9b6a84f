// The creatures as solid models for the large pictures (title, end
// pictures): the same model the sprites are drawn from.
#pragma once

#include "art/color.h"
#include "art/model.h"

namespace art {

// A morvek in body coordinates (x forward, y right, z up): walking
// (swing -1..1), rearing to strike (rear in radians), or dead.
Model beast_model(double swing, double rear, bool dead = false);
// Colour of one of its materials at a brightness 0..1, from the sprite
// palette's ramps.
Col beast_colour(int material, float light);

}  // namespace art
