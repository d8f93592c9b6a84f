// Compressor of samples into the format's packed form (tracker versions 2.14
// and 2.15), the counterpart of the player's unpacker: blocks of a 16-bit
// byte count and a bit stream of differences (2.15: differences of
// differences) at a bit width that follows the data.
//
//   std::vector<uint8_t> packed = it::compress8(samples, /*double_delta=*/true);
//
// The width of each value is chosen by looking a few samples ahead; a block
// whose stream would not fit its 16-bit byte count is packed again without
// ever narrowing the width, which bounds it.
#pragma once

#include <cstdint>
#include <vector>

namespace it {

std::vector<uint8_t> compress8(const std::vector<int8_t>& samples, bool double_delta);
std::vector<uint8_t> compress16(const std::vector<int16_t>& samples, bool double_delta);

}  // namespace it
