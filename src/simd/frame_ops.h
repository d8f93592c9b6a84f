// The sound path's loops over whole blocks of samples: the mixer's sums
// narrowed to the 16-bit words the DSP is given, the DSP's line-out gain, and
// the sound output's two loops over its stereo accumulators (adding a mono
// stream into them, handing them over as 16-bit frames).
//
// Each loop has a plain form (SSE2 where the build has it) and a vector form
// for processors with AVX2, sixteen values at a time; both give the same
// values to the bit. The callers take the vector form where the processor
// has it.
#pragma once

#include <cstddef>
#include <cstdint>

namespace frame_ops {

// acc[2k] += in[k] and acc[2k + 1] += in[k] for k < count.
void add_mono_plain(int32_t* acc, const int16_t* in, size_t count);
void add_mono_vector(int32_t* acc, const int16_t* in, size_t count);

// acc[2k] += l[k] and acc[2k + 1] += r[k] for k < count (SSE2 where the
// build has it; one form only).
void add_pair(int32_t* acc, const int16_t* l, const int16_t* r, size_t count);

// out[i] = acc[i] limited to 16 bits, then acc[i] = 0, for i < count.
void hand_over_plain(int32_t* acc, int16_t* out, size_t count);
void hand_over_vector(int32_t* acc, int16_t* out, size_t count);

// The same with the sums shifted down first: out[i] = acc[i] >> shift
// limited to 16 bits, then acc[i] = 0, for i < count (shift 0 .. 31).
void hand_over_shifted_plain(int32_t* acc, int16_t* out, size_t count, int shift);
void hand_over_shifted_vector(int32_t* acc, int16_t* out, size_t count, int shift);

// The low 16 bits of in[i], little-endian, into out[2i] and out[2i + 1],
// for i < count.
void low_words_plain(const int32_t* in, uint8_t* out, size_t count);
void low_words_vector(const int32_t* in, uint8_t* out, size_t count);

// out[i] = the little-endian 16-bit sample at in[2i] times 2^shift, limited
// to 16 bits, for i < count (shift 0 .. 15).
void amplify_plain(const uint8_t* in, int16_t* out, size_t count, int shift);
void amplify_vector(const uint8_t* in, int16_t* out, size_t count, int shift);

// The 8-bit card's output byte of each mixer sum: (sum + 4) / 2 rounded
// down, limited to -128 .. 127 and offset to unsigned, for i < count.
void to_unsigned8_plain(const int32_t* in, uint8_t* out, size_t count);
void to_unsigned8_vector(const int32_t* in, uint8_t* out, size_t count);

// The resampler's linear interpolation over a run of mono input: w[0] is the
// frame held from before, w[1 .. n] the new ones. `*phase` is the position
// of the next output in w, 32.32; each output is w[k] + (w[k+1] - w[k]) x
// the phase's upper 16 fraction bits / 65536 (rounded down), k its whole
// part, and moves the phase on by `step`. Outputs are made while k < n and
// at most `most` of them; returns how many, the phase left at the next.
size_t interpolate_plain(const int16_t* w, size_t n, uint64_t* phase, uint64_t step, int16_t* out, size_t most);
size_t interpolate_vector(const int16_t* w, size_t n, uint64_t* phase, uint64_t step, int16_t* out, size_t most);

// The same interpolation over stereo frames, added into stereo
// accumulators: w[k] is frame k, its left sample in the low 16 bits and its
// right in the high 16 (two int16 in memory order), w[0] the frame held from
// before; output j adds its left and right to acc[2j] and acc[2j + 1]. The
// vector form reads the frames up to eight after the first w[k] of a group
// of outputs, so w must hold seven readable frames past w[n]; it may add 0
// to the sums of up to seven outputs after the last it makes, within `most`.
size_t interpolate_stereo_plain(const uint32_t* w, size_t n, uint64_t* phase, uint64_t step, int32_t* acc,
                                size_t most);
size_t interpolate_stereo_vector(const uint32_t* w, size_t n, uint64_t* phase, uint64_t step, int32_t* acc,
                                 size_t most);

// The same interpolation over the 8-bit card's unsigned bytes, byte b being
// the sample (b - 128) x 256: gives what the interpolation above gives for
// those samples, to the bit, without widening them first. w[0] is the byte
// held from before, w[1 .. n] the new ones; w must hold kBytesReadPast
// readable bytes past w[n] (the vector form reads sixteen at a time).
constexpr size_t kBytesReadPast = 15;
size_t interpolate_u8_plain(const uint8_t* w, size_t n, uint64_t* phase, uint64_t step, int16_t* out, size_t most);
size_t interpolate_u8_vector(const uint8_t* w, size_t n, uint64_t* phase, uint64_t step, int16_t* out, size_t most);
// The same outputs added to stereo pairs of sums, both sides alike:
// sums[2k] and sums[2k + 1] += output k.
size_t interpolate_u8_add_plain(const uint8_t* w, size_t n, uint64_t* phase, uint64_t step, int32_t* sums,
                                size_t most);
size_t interpolate_u8_add_vector(const uint8_t* w, size_t n, uint64_t* phase, uint64_t step, int32_t* sums,
                                 size_t most);

// The GF1's voice over a run of 8-bit card memory, eight frames at a time
// where the processor has AVX2: frame k reads the bytes at (pos + k x step)
// >> 32 and the one after (mem must hold 31 readable bytes past any address
// the run reaches: eight frames close together are read at once, 32 bytes
// from the lowest address), interpolates them by the position's upper 16
// fraction bits to a 16-bit value x, and adds x x gain_l >> 21 and
// x x gain_r >> 21 to acc[2k] and acc[2k + 1]. The frames left after the
// last group of eight are done as a group whose spare lanes read nothing
// and add 0 to the sums of the frames after the run: acc must have room for
// kRunSpare of them. Returns the frames done: all of them, with the value x
// of the last put in *last (when there is one), or 0 without AVX2 (the
// caller then does them).
constexpr size_t kRunSpare = 7;
size_t voice_run_vector(const uint8_t* mem, int64_t pos, int64_t step, int32_t gain_l, int32_t gain_r, int32_t* acc,
                        size_t count, int32_t* last);
// The same over 16-bit data: frame k reads the little-endian 16-bit values
// at bytes 2a and 2a + 2, a = (pos + k x step) >> 32 (mem must hold 32
// readable bytes from 2a), and interpolates them by the position's upper 16
// fraction bits: x = d0 + ((d1 - d0) x f >> 16), exactly.
size_t voice_run16_vector(const uint8_t* mem, int64_t pos, int64_t step, int32_t gain_l, int32_t gain_r, int32_t* acc,
                          size_t count, int32_t* last);
// The two runs above with a gain of its own for each frame (a volume
// ramp): frame k takes gain_l[k] and gain_r[k].
size_t voice_ramp_vector(const uint8_t* mem, int64_t pos, int64_t step, const int32_t* gain_l, const int32_t* gain_r,
                         int32_t* acc, size_t count, int32_t* last);
size_t voice_ramp16_vector(const uint8_t* mem, int64_t pos, int64_t step, const int32_t* gain_l, const int32_t* gain_r,
                           int32_t* acc, size_t count, int32_t* last);

// The gains of frames of the GF1's volume ramp: the volume (12-bit
// logarithmic) starts at `volume` and moves toward `end` by `inc` after the
// frame on which `wait` frames have passed, then every 2^shift frames, and
// holds at `end`. A volume's gain is (256 + its low 8 bits) << its top 4
// bits (0 for volume 0), times `left` or `right` (a balance factor,
// 2^15 = 1) >> 15. Frame k (from - 0) of the ramp gets gain_l[k - from]
// and gain_r[k - from], for from <= k < from + count.
struct Ramp {
  int volume, end, inc, shift, wait;
  int32_t left, right;
};
void ramp_gains_plain(const Ramp& r, size_t from, size_t count, int32_t* gain_l, int32_t* gain_r);
void ramp_gains_vector(const Ramp& r, size_t from, size_t count, int32_t* gain_l, int32_t* gain_r);

bool vector_available();
extern bool use_vector;  // starts as vector_available(); tests switch it

inline void ramp_gains(const Ramp& r, size_t from, size_t count, int32_t* gain_l, int32_t* gain_r) {
  if (use_vector) {
    ramp_gains_vector(r, from, count, gain_l, gain_r);
  } else {
    ramp_gains_plain(r, from, count, gain_l, gain_r);
  }
}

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

inline void hand_over_shifted(int32_t* acc, int16_t* out, size_t count, int shift) {
  if (use_vector) {
    hand_over_shifted_vector(acc, out, count, shift);
  } else {
    hand_over_shifted_plain(acc, out, count, shift);
  }
}

inline void low_words(const int32_t* in, uint8_t* out, size_t count) {
  if (use_vector) {
    low_words_vector(in, out, count);
  } else {
    low_words_plain(in, out, count);
  }
}

inline void amplify(const uint8_t* in, int16_t* out, size_t count, int shift) {
  if (use_vector) {
    amplify_vector(in, out, count, shift);
  } else {
    amplify_plain(in, out, count, shift);
  }
}

inline void to_unsigned8(const int32_t* in, uint8_t* out, size_t count) {
  if (use_vector) {
    to_unsigned8_vector(in, out, count);
  } else {
    to_unsigned8_plain(in, out, count);
  }
}

inline size_t interpolate(const int16_t* w, size_t n, uint64_t* phase, uint64_t step, int16_t* out, size_t most) {
  return use_vector ? interpolate_vector(w, n, phase, step, out, most) : interpolate_plain(w, n, phase, step, out, most);
}

inline size_t interpolate_stereo(const uint32_t* w, size_t n, uint64_t* phase, uint64_t step, int32_t* acc,
                                 size_t most) {
  return use_vector ? interpolate_stereo_vector(w, n, phase, step, acc, most)
                    : interpolate_stereo_plain(w, n, phase, step, acc, most);
}

inline size_t interpolate_u8(const uint8_t* w, size_t n, uint64_t* phase, uint64_t step, int16_t* out, size_t most) {
  return use_vector ? interpolate_u8_vector(w, n, phase, step, out, most)
                    : interpolate_u8_plain(w, n, phase, step, out, most);
}

inline size_t interpolate_u8_add(const uint8_t* w, size_t n, uint64_t* phase, uint64_t step, int32_t* sums,
                                 size_t most) {
  return use_vector ? interpolate_u8_add_vector(w, n, phase, step, sums, most)
                    : interpolate_u8_add_plain(w, n, phase, step, sums, most);
}

}  // namespace frame_ops
