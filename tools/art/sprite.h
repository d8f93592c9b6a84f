// Draws a solid model seen from straight above into a 40 by 40 frame:
// three by three samples per pixel, lit by one light fixed in the world,
// shaded along each material's palette ramp, with a dark outline, darkened
// creases where one part lies over another, and a dithered shadow.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "art/frm.h"
#include "art/model.h"

namespace art {

struct Material {
  std::vector<uint8_t> ramp;  // palette indices, darkest first
  float shine = 0;            // strength of the highlight (metal, wet hide)
  float grain = 0.05f;        // amount of surface noise
};

struct SpriteStyle {
  std::vector<Material> materials;
  uint8_t outline = 0;   // colour of the outline, the creases and the shadow
  bool shadow = true;
  double centre_x = 19;  // frame position of the model's origin: the middle
  double centre_y = 20;  // of the 38 columns the game shows
};

// A flat picture under the model (a blood pool): returns a palette index for
// the frame pixel (x, y), or 0 for none.
using Decal = std::function<uint8_t(int x, int y)>;

Frame render_sprite(const Model& model, const SpriteStyle& style, const Decal& decal = nullptr);

// Direction toward the light, shared by every sprite: from the upper left
// of the screen and high, as a torch held over the field would be.
V3 light_direction();

}  // namespace art

namespace art {

struct Canvas;
struct Col;

// Draws a model large into a true-colour picture, the model's origin at
// picture point (ox, oy) and `scale` picture pixels per model pixel, seen
// along -z after the model has been turned as the caller wants. `colour`
// gives the colour of a material at a brightness 0..1; `rim` adds light
// from behind along the silhouette's upper edge.
void render_model(Canvas& canvas, const Model& model, double ox, double oy, double scale,
                  const std::function<Col(int material, float light)>& colour, float rim = 0);

}  // namespace art
