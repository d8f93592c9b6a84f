// The sound output's two inner loops over its stereo accumulators: adding a
// mono stream into them, and handing them over as 16-bit frames.
//
// Each loop has a plain form (SSE2 where the build has it) and a vector form
// for processors with AVX2, sixteen values at a time; both give the same
// values to the bit. The output calls the vector form where the processor
// has it.
#pragma once

#include <cstddef>
#include <cstdint>

namespace frame_ops {

// acc[2k] += in[k] and acc[2k + 1] += in[k] for k < count.
void add_mono_plain(int32_t* acc, const int16_t* in, size_t count);
void add_mono_vector(int32_t* acc, const int16_t* in, size_t count);

// out[i] = acc[i] limited to 16 bits, then acc[i] = 0, for i < count.
void hand_over_plain(int32_t* acc, int16_t* out, size_t count);
void hand_over_vector(int32_t* acc, int16_t* out, size_t count);

bool vector_available();
extern bool use_vector;  // starts as vector_available(); tests switch it

inline void add_mono(int32_t* acc, const int16_t* in, size_t count) {
  if (use_vector) {
    add_mono_vector(acc, in, count);
  } else {
    add_mono_plain(acc, in, count);
  }
}

inline void hand_over(int32_t* acc, int16_t* out, size_t count) {
  if (use_vector) {
    hand_over_vector(acc, out, count);
  } else {
    hand_over_plain(acc, out, count);
  }
}

}  // namespace frame_ops
