// The three byte sums over a block of bytes.
#pragma once

#include <cstddef>
#include <cstdint>

namespace sumcheck {

inline constexpr unsigned kMaskOperand = 85;  // masked sum term: v AND 85
inline constexpr unsigned kXorOperand = 213;  // xor sum term: v XOR 213

struct ByteSums {
  std::uint64_t byte_sum = 0;
  std::uint64_t masked_sum = 0;
  std::uint64_t xor_sum = 0;
};

// Adds the terms of `count` bytes to `sums`.
void add_block_sums(const unsigned char* bytes, std::size_t count, ByteSums& sums);

// The terms of one byte, the rule every kernel must agree with.
inline void add_byte_sums(unsigned char v, ByteSums& sums) {
  sums.byte_sum += v;
  sums.masked_sum += v & kMaskOperand;
  sums.xor_sum += v ^ kXorOperand;
}

}  // namespace sumcheck
