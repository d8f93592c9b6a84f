// Unpacker of the format's compressed samples (tracker versions 2.14 and
// 2.15), 8-bit and 16-bit.
//
// The data come in blocks: a 16-bit little-endian byte count, then that many
// bytes of a bit stream read from the lowest bit of each byte up. A block
// holds at most 0x8000 bytes of sample data (32768 8-bit or 16384 16-bit
// samples); every block starts afresh. Each value of the stream is a
// difference to the last sample; the 2.15 form adds the differences twice
// (a difference of differences). Values are written with a bit width that
// changes as the stream goes on: a width holds a few values that are not
// differences but say which width follows.
//
// The input is outside data: a block never reads past its own byte count or
// the end of the input, a width the format cannot have ends the block, and
// whatever a damaged or short stream does not give stays 0.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

namespace sample_unpack {

// Samples per block.
constexpr size_t kBlockSamples8 = 0x8000;
constexpr size_t kBlockSamples16 = 0x4000;

// The width rules of one sample size, shared by the unpacker and the
// compressor of our own module writer. A width of `bits + 1` is the widest:
// its top bit marks a width change. Widths 1..6 mark a change by their most
// negative value, followed by `field` bits of the new width. The widths
// 7..`bits` reserve 2 * `margin` values just above `border(width)`.
template <typename T>
struct Rules;

template <>
struct Rules<int8_t> {
  static constexpr int bits = 8, field = 3;
  static constexpr uint32_t top = 0xFF, margin = 4;
  static constexpr size_t block = kBlockSamples8;
};

template <>
struct Rules<int16_t> {
  static constexpr int bits = 16, field = 4;
  static constexpr uint32_t top = 0xFFFF, margin = 8;
  static constexpr size_t block = kBlockSamples16;
};

// The value just below a width's change values (widths 7..`bits`).
template <typename T>
constexpr uint32_t border(int width) {
  return (Rules<T>::top >> (Rules<T>::bits + 1 - width)) - Rules<T>::margin;
}

// Decodes one block's bit stream (`size` bytes) into out[0 .. count).
// Returns how many samples it gave before the stream ended or turned invalid.
size_t block8(const uint8_t* in, size_t size, bool double_delta, int8_t* out, size_t count);
size_t block16(const uint8_t* in, size_t size, bool double_delta, int16_t* out, size_t count);

// Where the blocks come from: copies up to `bytes` bytes to `to` and returns
// how many it copied (fewer only at the end of the input).
using Source = std::function<size_t(uint8_t* to, size_t bytes)>;

// Unpacks a sample of `frames` samples from its blocks; samples the input
// does not give are 0. Returns the number of samples the blocks gave.
size_t unpack8(const Source& source, bool double_delta, int8_t* out, size_t frames);
size_t unpack16(const Source& source, bool double_delta, int16_t* out, size_t frames);

// A Source over bytes in memory.
Source memory_source(const uint8_t* data, size_t size);

}  // namespace sample_unpack
