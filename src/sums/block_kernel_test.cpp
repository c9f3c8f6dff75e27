#include "sums/block_kernel.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace sumcheck {
namespace {

TEST(BlockKernel, EveryKernelAgreesWithTheByteRule) {
  std::mt19937 gen(7);
  std::vector<unsigned char> bytes(5000);
  for (auto& b : bytes) b = static_cast<unsigned char>(gen());
  bytes[3] = 0;
  bytes[4] = 255;
  for (Kernel kernel : kKernels) {
    SCOPED_TRACE(kernel_name(kernel));
    ByteSums probe;
    if (!add_block_sums_with(kernel, bytes.data(), 1, probe)) continue;  // not on this processor
    // Every length up to a few vectors, at every alignment, then long runs.
    for (std::size_t offset = 0; offset < 33; ++offset) {
      for (std::size_t count : {0,   1,   15,  16,  17,  31,  32,  33,  63,  64,  65,
                                127, 128, 129, 191, 192, 193, 200, 383, 384, 385, 4000}) {
        ByteSums want;
        for (std::size_t i = 0; i < count; ++i) add_byte_sums(bytes[offset + i], want);
        ByteSums got{1, 2, 3};  // the kernels add to what is there
        add_block_sums_with(kernel, bytes.data() + offset, count, got);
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

// Every byte at its largest fills a kernel's narrow lanes fastest: a whole
// block of them, and of bytes with every masked bit and the top bit set,
// at every alignment of a vector.
TEST(BlockKernel, NoLaneOverflowsOverAWholeBlock) {
  const std::size_t count = 256000;
  for (const unsigned value : {0xffu, 0xd5u, 0x80u}) {
    const std::vector<unsigned char> bytes(count + 64, static_cast<unsigned char>(value));
    for (Kernel kernel : kKernels) {
      for (std::size_t offset : {0, 1, 7, 31}) {
        ByteSums want, got;
        add_block_sums_with(Kernel::Scalar, bytes.data() + offset, count, want);
        if (!add_block_sums_with(kernel, bytes.data() + offset, count, got)) break;  // not on this processor
        EXPECT_EQ(got, want) << kernel_name(kernel) << " value " << value << " offset " << offset;
      }
    }
  }
}

}  // namespace
}  // namespace sumcheck
