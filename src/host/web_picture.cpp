#include "host/web_picture.h"

#include "host/frame_image.h"
#include "host/screenshot.h"

namespace pc::web {

void frame_to_rgba(const Frame& frame, uint32_t* out) {
  frame_to_argb(frame, out, kScreenWidth);
  // 0xAARRGGBB lies in memory as B, G, R, A: red and blue change places.
  for (int i = 0; i < kScreenWidth * kScreenHeight; ++i) {
    const uint32_t c = out[i];
    out[i] = (c & 0xFF00FF00u) | ((c >> 16) & 0xFFu) | ((c & 0xFFu) << 16);
  }
}

void stretch_4x3(const uint32_t* rgba, int scale, std::vector<uint32_t>& out) {
  const int width = kScreenWidth * scale;
  out.resize(static_cast<size_t>(width) * (width * 3 / 4));
  // The sharp filter blends each channel alike, so it serves either order.
  frame_4x3_into(rgba, width, out.data(), width, PictureFilter::kSharp);
}

}  // namespace pc::web
