// The mixer's inner loop: one voice's straight run through its sample data
// added into the accumulators of the block.
//
// For output sample i of the run the voice reads the byte at
//   forward:  data[(i * step) >> 12]
//   backward: data[((count - i) * step) >> 12]
// and adds its entry in the voice's row of the volume table. The plain loop
// does exactly that; the vector loop (processors with AVX2) fetches the
// bytes of sixteen samples (steps up to one byte per sample) or eight (up to
// about four) at once with a load and a byte shuffle, and computes the row's
// entries, (byte * level * 8) / 256 truncated toward zero, instead of
// looking them up. Both give the same sums to the bit; the mixer takes the
// vector loop where the processor has one.
#pragma once

#include <cstddef>
#include <cstdint>

namespace mix_run {

struct Run {
  int32_t* out;          // first accumulator of the run
  const int32_t* row;    // the voice's row of the volume table
  int level;             // that row's number, 0..255
  const uint8_t* data;   // the sample byte the run starts from
  uint32_t step;         // source bytes per output sample, 12 fraction bits
  uint32_t count;        // output samples
  bool backward;         // reads from data + count * step down toward data
  size_t readable;       // bytes from `data` to the end of the sample store
};

// The loop as written: one sample at a time through the table.
void plain(const Run& r);
// Sixteen or eight samples at a time where the processor can (see
// vector_available); what it cannot take (larger steps, reads at the very
// end of the store, the last samples of the run) goes the plain way.
void vector(const Run& r);
bool vector_available();

// What the mixer calls: the vector loop where it is available and enabled.
extern bool use_vector;  // starts as vector_available(); tests switch it
inline void mix(const Run& r) {
  if (use_vector) {
    vector(r);
  } else {
    plain(r);
  }
}

}  // namespace mix_run
