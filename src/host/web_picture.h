// The picture of the web host's canvas: the frame through the DAC, in the
// byte order a canvas takes (R, G, B, A), stretched to 4:3 as the window's
// sharp filter stretches it (host/screenshot.h). No browser in here.
#pragma once

#include <cstdint>
#include <vector>

#include "pc/display.h"

namespace pc::web {

// The 320x200 frame as canvas pixels (R, G, B, 255 bytes in memory).
void frame_to_rgba(const Frame& frame, uint32_t* out);
// `rgba` (320x200) stretched to 320*scale x 240*scale into `out`.
void stretch_4x3(const uint32_t* rgba, int scale, std::vector<uint32_t>& out);

}  // namespace pc::web
