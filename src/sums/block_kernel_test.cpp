/*
 * Checks each kernel the processor can run against the one-byte rule, then the default entry point
 * against sums worked out by hand.
 */
#include "sums/block_kernel.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace sumcheck {
namespace {

TEST(BlockKernel, EveryKernelAgreesWithTheByteRule) {
  // The fixed seed gives the same bytes on each run. 5000 of them cover the furthest read, offset
  // 32 plus 4000.
  std::mt19937 gen(7);
  std::vector<unsigned char> bytes(5000);
  for (auto& b : bytes) b = static_cast<unsigned char>(gen());
  bytes[3] = 0;
  bytes[4] = 255;
  for (Kernel kernel : {Kernel::Scalar, Kernel::Sse2, Kernel::Avx2}) {
    SCOPED_TRACE(kernel_name(kernel));
    // Every length up to a few vectors, at every alignment, then long runs.
    for (std::size_t offset = 0; offset < 33; ++offset) {
      for (std::size_t count : {0,   1,   15,  16,  17,  31,  32,  33,  63,  64,  65,
                                127, 128, 129, 191, 192, 193, 200, 383, 384, 385, 4000}) {
        ByteSums want;
        for (std::size_t i = 0; i < count; ++i) add_byte_sums(bytes[offset + i], want);
        ByteSums got{1, 2, 3};  // the kernels add to what is there
        // Skipping leaves the whole test, so Avx2 stands last: the kernels before it have been
        // checked by then.
        if (!add_block_sums_with(kernel, bytes.data() + offset, count, got))
          GTEST_SKIP() << "not on this processor";
        EXPECT_EQ(got, (ByteSums{want.byte_sum + 1, want.masked_sum + 2, want.xor_sum + 3}))
            << offset << " " << count;
      }
    }
  }
}

TEST(BlockKernel, AllOnesAndAllZeros) {
  std::vector<unsigned char> ones(1000, 0xff), zeros(1000, 0);
  ByteSums a, b;
  add_block_sums(ones.data(), ones.size(), a);
  add_block_sums(zeros.data(), zeros.size(), b);
  // Per byte, 255 gives 255, 85 and 255 XOR 213 = 42; 0 gives 0, 0 and 213.
  EXPECT_EQ(a, (ByteSums{255000, 85000, 42000}));
  EXPECT_EQ(b, (ByteSums{0, 0, 213000}));
}

}  // namespace
}  // namespace sumcheck
