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

  ByteSums& operator+=(const ByteSums& o) {
    byte_sum += o.byte_sum;
    masked_sum += o.masked_sum;
    xor_sum += o.xor_sum;
    return *this;
  }
  friend bool operator==(const ByteSums&, const ByteSums&) = default;
};

// The terms of one byte: the rule every kernel must agree with.
inline void add_byte_sums(unsigned char v, ByteSums& sums) {
  sums.byte_sum += v;
  sums.masked_sum += v & kMaskOperand;
  sums.xor_sum += v ^ kXorOperand;
}

// Adds the terms of `count` bytes to `sums`, with the fastest kernel this
// processor has.
void add_block_sums(const unsigned char* bytes, std::size_t count, ByteSums& sums);

// The kernels one by one, for tests and benchmarks. Each returns false,
// doing nothing, when the processor lacks its instructions. Scalar is the
// byte loop, the rule as written; Portable runs on every processor, the
// fastest where there is no kernel of the processor's own: SSE2 and AVX2
// on x86, NEON on ARM64.
enum class Kernel { Scalar, Portable, Sse2, Avx2, Neon };
inline constexpr Kernel kKernels[] = {Kernel::Scalar, Kernel::Portable, Kernel::Sse2, Kernel::Avx2,
                                      Kernel::Neon};
bool add_block_sums_with(Kernel kernel, const unsigned char* bytes, std::size_t count, ByteSums& sums);
const char* kernel_name(Kernel kernel);
Kernel fastest_kernel();

}  // namespace sumcheck
