// Sample compressor: differences per block, written at a changing bit width
// with the format's width-change values.
#include "it/it_compress.h"

#include <algorithm>
#include <type_traits>

#include "music/sample_unpack.h"

namespace it {

namespace {

constexpr size_t kLookahead = 16;

// Appends bits to a byte stream, lowest bit first.
class BitWriter {
 public:
  void write(uint32_t value, int n) {
    for (int i = 0; i < n; ++i) {
      if (used_ == 0) bytes_.push_back(0);
      bytes_.back() = static_cast<uint8_t>(bytes_.back() | ((value >> i) & 1u) << used_);
      used_ = (used_ + 1) & 7;
    }
  }
  const std::vector<uint8_t>& bytes() const { return bytes_; }

 private:
  std::vector<uint8_t> bytes_;
  int used_ = 0;
};

using sample_unpack::border;
using sample_unpack::Rules;

// Whether the difference `d` can be written at `width` as a difference (not
// colliding with a width-change value of that width).
template <typename T>
bool fits(int width, int32_t d) {
  using R = Rules<T>;
  if (width == R::bits + 1) return true;
  const int32_t half = 1 << (width - 1);
  if (d < -half || d >= half) return false;
  const uint32_t u = static_cast<uint32_t>(d) & ((1u << width) - 1);
  if (width < 7) return u != 1u << (width - 1);
  return !(u > border<T>(width) && u <= border<T>(width) + 2 * R::margin);
}

template <typename T>
int needed(int32_t d) {
  int w = 1;
  while (!fits<T>(w, d)) ++w;
  return w;
}

// The value that changes the width from `from` to `to`.
template <typename T>
void change_width(BitWriter& out, int from, int to) {
  using R = Rules<T>;
  if (from < 7) {
    out.write(1u << (from - 1), from);
    out.write(static_cast<uint32_t>(to < from ? to - 1 : to - 2), R::field);
  } else if (from <= R::bits) {
    out.write(border<T>(from) + static_cast<uint32_t>(to < from ? to : to - 1), from);
  } else {
    out.write(static_cast<uint32_t>(to - 1) | 1u << R::bits, from);
  }
}

// The differences the unpacker adds up to give `samples`.
template <typename T>
std::vector<int32_t> differences(const T* samples, size_t count, bool double_delta) {
  using U = std::make_unsigned_t<T>;
  std::vector<int32_t> d(count);
  U last = 0, last_step = 0;
  for (size_t i = 0; i < count; ++i) {
    const U step = static_cast<U>(static_cast<U>(samples[i]) - last);
    const U value = double_delta ? static_cast<U>(step - last_step) : step;
    d[i] = static_cast<T>(value);
    last = static_cast<U>(samples[i]);
    last_step = step;
  }
  return d;
}

// A width fits every difference a narrower one fits, so the widest that the
// next few differences need is safe for all of them.
template <typename T>
std::vector<uint8_t> pack_block(const std::vector<int32_t>& d, bool narrow) {
  BitWriter out;
  int width = Rules<T>::bits + 1;
  for (size_t i = 0; i < d.size(); ++i) {
    int want = needed<T>(d[i]);
    if (narrow) {
      for (size_t k = i + 1; k < std::min(d.size(), i + kLookahead); ++k) want = std::max(want, needed<T>(d[k]));
      if (want == width - 1) want = width;  // one bit less saves less than the change costs
    } else {
      want = std::max(want, width);
    }
    if (want != width) change_width<T>(out, width, want);
    width = want;
    // The widest width writes the difference in its low bits, its top bit clear.
    const uint32_t mask = width > Rules<T>::bits ? Rules<T>::top : (1u << width) - 1;
    out.write(static_cast<uint32_t>(d[i]) & mask, width);
  }
  return out.bytes();
}

template <typename T>
std::vector<uint8_t> compress(const std::vector<T>& samples, bool double_delta) {
  std::vector<uint8_t> file;
  for (size_t at = 0; at < samples.size(); at += Rules<T>::block) {
    const size_t count = std::min(Rules<T>::block, samples.size() - at);
    const std::vector<int32_t> d = differences(samples.data() + at, count, double_delta);
    std::vector<uint8_t> block = pack_block<T>(d, true);
    if (block.size() > 0xFFFF) block = pack_block<T>(d, false);
    file.push_back(static_cast<uint8_t>(block.size()));
    file.push_back(static_cast<uint8_t>(block.size() >> 8));
    file.insert(file.end(), block.begin(), block.end());
  }
  return file;
}

}  // namespace

std::vector<uint8_t> compress8(const std::vector<int8_t>& samples, bool double_delta) {
  return compress(samples, double_delta);
}

std::vector<uint8_t> compress16(const std::vector<int16_t>& samples, bool double_delta) {
  return compress(samples, double_delta);
}

}  // namespace it
