// Unpacker of compressed samples: one template for both sample sizes, set up
// by a small table of the width rules that differ between them.
#include "music/sample_unpack.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <type_traits>
#include <vector>

namespace sample_unpack {

namespace {

// Reads the bit stream of one block, lowest bit first, never past its end.
class BitReader {
 public:
  BitReader(const uint8_t* data, size_t size) : data_(data), bits_left_(size * 8) {}

  // False (and nothing read) when fewer than `n` bits are left.
  bool read(int n, uint32_t& value) {
    if (static_cast<size_t>(n) > bits_left_) return false;
    value = 0;
    for (int i = 0; i < n; ++i) {
      const uint32_t bit = (data_[pos_ >> 3] >> (pos_ & 7)) & 1u;
      value |= bit << i;
      ++pos_;
    }
    bits_left_ -= static_cast<size_t>(n);
    return true;
  }

 private:
  const uint8_t* data_;
  size_t bits_left_;
  size_t pos_ = 0;
};

// The new width a change value `v` (1 .. 2 * margin) names: the current
// width is skipped, it needs no change.
int width_after(uint32_t v, int width) {
  const int w = static_cast<int>(v);
  return w < width ? w : w + 1;
}

template <typename T>
size_t block(const uint8_t* in, size_t size, bool double_delta, T* out, size_t count) {
  using R = Rules<T>;
  using U = std::make_unsigned_t<T>;
  BitReader bits(in, size);
  int width = R::bits + 1;
  U d1 = 0, d2 = 0;  // the running sums wrap as the sample's own type does
  size_t n = 0;
  while (n < count) {
    if (width < 1 || width > R::bits + 1) break;  // a width the format cannot have
    uint32_t v = 0;
    if (!bits.read(width, v)) break;
    if (width < 7) {
      if (v == 1u << (width - 1)) {
        uint32_t w = 0;
        if (!bits.read(R::field, w)) break;
        width = width_after(w + 1, width);
        continue;
      }
    } else if (width <= R::bits) {
      const uint32_t below = border<T>(width);
      if (v > below && v <= below + 2 * R::margin) {
        width = width_after(v - below, width);
        continue;
      }
    } else if (v & (1u << R::bits)) {
      width = static_cast<int>((v + 1) & 0xFF);
      continue;
    }
    // A difference: sign-extended from its width (the widest keeps its low bits).
    int32_t s;
    if (width < R::bits) {
      const int shift = 32 - width;
      s = static_cast<int32_t>(v << shift) >> shift;
    } else {
      s = static_cast<T>(static_cast<U>(v));
    }
    d1 = static_cast<U>(d1 + static_cast<U>(s));
    d2 = static_cast<U>(d2 + d1);
    out[n++] = static_cast<T>(double_delta ? d2 : d1);
  }
  return n;
}

template <typename T>
size_t unpack(const Source& source, bool double_delta, T* out, size_t frames, size_t per_block) {
  std::fill(out, out + frames, T{0});
  std::vector<uint8_t> bytes;
  size_t done = 0, given = 0;
  while (done < frames) {
    uint8_t head[2];
    if (source(head, 2) != 2) break;
    const size_t size = head[0] | static_cast<size_t>(head[1]) << 8;
    bytes.resize(size);
    const size_t got = size > 0 ? source(bytes.data(), size) : 0;
    const size_t count = std::min(per_block, frames - done);
    given += block(bytes.data(), got, double_delta, out + done, count);
    done += count;
    if (got < size) break;  // the input ends inside this block
  }
  return given;
}

}  // namespace

size_t block8(const uint8_t* in, size_t size, bool double_delta, int8_t* out, size_t count) {
  return block(in, size, double_delta, out, count);
}

size_t block16(const uint8_t* in, size_t size, bool double_delta, int16_t* out, size_t count) {
  return block(in, size, double_delta, out, count);
}

size_t unpack8(const Source& source, bool double_delta, int8_t* out, size_t frames) {
  return unpack(source, double_delta, out, frames, kBlockSamples8);
}

size_t unpack16(const Source& source, bool double_delta, int16_t* out, size_t frames) {
  return unpack(source, double_delta, out, frames, kBlockSamples16);
}

Source memory_source(const uint8_t* data, size_t size) {
  auto at = std::make_shared<size_t>(0);
  return [data, size, at](uint8_t* to, size_t bytes) {
    const size_t n = std::min(bytes, size - *at);
    if (n > 0) std::memcpy(to, data + *at, n);
    *at += n;
    return n;
  };
}

}  // namespace sample_unpack
