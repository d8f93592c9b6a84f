// a * b / c, as the machine's clock conversions need it (times in
// nanoseconds against rates in hertz): in 64 bits while the product fits,
// which is hours of machine time, and in 128 bits after that. The result is
// the same either way; the 64-bit form only saves the wide division that
// every device step would otherwise pay.
#pragma once

#include <cstdint>

namespace pc {

inline uint64_t mul_div(uint64_t a, uint64_t b, uint64_t c) {
  uint64_t product;
  if (!__builtin_mul_overflow(a, b, &product)) return product / c;
  return static_cast<uint64_t>(static_cast<unsigned __int128>(a) * b / c);
}

// The same, rounded up.
inline uint64_t mul_div_up(uint64_t a, uint64_t b, uint64_t c) {
  uint64_t product;
  if (!__builtin_mul_overflow(a, b, &product) && product <= UINT64_MAX - (c - 1)) return (product + c - 1) / c;
  return static_cast<uint64_t>((static_cast<unsigned __int128>(a) * b + c - 1) / c);
}

}  // namespace pc
