/*
 * Converts a frame file to and from its flat form: the frames concatenated in order, 1600 bytes
 * each, with no header.
 */
#include "art/frm.h"

#include <algorithm>
#include <stdexcept>

namespace art {

Bytes FrameFile::bytes() const {
  Bytes out;
  out.reserve(kFrameFileBytes);
  for (const Frame& f : frames) out.insert(out.end(), f.px.begin(), f.px.end());
  return out;
}

FrameFile FrameFile::from_bytes(const Bytes& data) {
  // Any other length is rejected before copying, so copy_n never reads past the data.
  if (data.size() != size_t(kFrameFileBytes)) throw std::runtime_error("frame file is not 51200 bytes");
  FrameFile file;
  for (int f = 0; f < kFramesPerFile; ++f)
    std::copy_n(data.begin() + f * kFrameBytes, kFrameBytes, file.frames[f].px.begin());
  return file;
}

}  // namespace art
