#include "sums/block_kernel.h"

namespace sumcheck {

void add_block_sums(const unsigned char* bytes, std::size_t count, ByteSums& sums) {
  // v XOR 213 = v + 213 - 2 (v AND 213), so two plain sums give all three.
  // Runs of at most 2^16 bytes keep the 32-bit lanes from overflowing and
  // let the compiler vectorise the loop.
  std::uint64_t total = 0, masked = 0, anded = 0;
  std::size_t done = 0;
  while (done < count) {
    const std::size_t run = count - done < 65536 ? count - done : 65536;
    std::uint32_t t = 0, m = 0, a = 0;
    for (std::size_t i = 0; i < run; ++i) {
      const std::uint32_t v = bytes[done + i];
      t += v;
      m += v & kMaskOperand;
      a += v & kXorOperand;
    }
    total += t;
    masked += m;
    anded += a;
    done += run;
  }
  sums.byte_sum += total;
  sums.masked_sum += masked;
  sums.xor_sum += total + kXorOperand * static_cast<std::uint64_t>(count) - 2 * anded;
}

}  // namespace sumcheck
