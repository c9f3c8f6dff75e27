// The sum kernels and the digest of a block over in-cache buffers: bytes
// per second by kernel and size. Each kernel alone, and each run after the
// digest of the same block as the workers run it, timed over the kernel
// only: the two figures are the same when the digest leaves nothing behind
// that slows the kernel down.

#include <benchmark/benchmark.h>

#include <chrono>
#include <random>
#include <vector>

#include "sums/block_kernel.h"
#include "sums/file_digest.h"

namespace {

using sumcheck::ByteSums;
using sumcheck::Kernel;

// The same bytes for every case of a size.
std::vector<unsigned char> random_block(std::size_t size) {
  std::vector<unsigned char> bytes(size);
  std::mt19937 gen(42);
  for (auto& b : bytes) b = static_cast<unsigned char>(gen());
  return bytes;
}

// False, and the case skipped, where the processor lacks the kernel.
bool runs_here(Kernel kernel, benchmark::State& state) {
  const unsigned char byte = 0;
  ByteSums probe;
  if (sumcheck::add_block_sums_with(kernel, &byte, 1, probe)) return true;
  state.SkipWithError("this processor lacks the kernel's instructions");
  return false;
}

void BM_Kernel(benchmark::State& state, Kernel kernel) {
  const auto size = static_cast<std::size_t>(state.range(0));
  const std::vector<unsigned char> bytes = random_block(size);
  if (!runs_here(kernel, state)) return;
  for (auto _ : state) {
    ByteSums sums;
    sumcheck::add_block_sums_with(kernel, bytes.data(), size, sums);
    benchmark::DoNotOptimize(sums);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(size));
}

void sizes(benchmark::internal::Benchmark* b) {
  for (long size : {4096L, 32768L, 256000L, 1L << 20}) b->Arg(size);
}

// XXH3-128 of one piece, as the workers hash each block beside its sums.
void BM_PieceDigest(benchmark::State& state) {
  const auto size = static_cast<std::size_t>(state.range(0));
  const std::vector<unsigned char> bytes = random_block(size);
  for (auto _ : state) benchmark::DoNotOptimize(sumcheck::piece_digest(bytes.data(), size));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(size));
}

// A block's digest, then its sums, as read_block does; the time is the
// kernel's alone.
void BM_KernelAfterDigest(benchmark::State& state, Kernel kernel) {
  const auto size = static_cast<std::size_t>(state.range(0));
  const std::vector<unsigned char> bytes = random_block(size);
  if (!runs_here(kernel, state)) return;
  for (auto _ : state) {
    benchmark::DoNotOptimize(sumcheck::piece_digest(bytes.data(), size));
    const auto start = std::chrono::steady_clock::now();
    ByteSums sums;
    sumcheck::add_block_sums_with(kernel, bytes.data(), size, sums);
    benchmark::DoNotOptimize(sums);
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(size));
}

BENCHMARK(BM_PieceDigest)->Apply(sizes);
BENCHMARK_CAPTURE(BM_Kernel, scalar, Kernel::Scalar)->Apply(sizes);
BENCHMARK_CAPTURE(BM_Kernel, portable, Kernel::Portable)->Apply(sizes);
BENCHMARK_CAPTURE(BM_Kernel, sse2, Kernel::Sse2)->Apply(sizes);
BENCHMARK_CAPTURE(BM_Kernel, avx2, Kernel::Avx2)->Apply(sizes);
BENCHMARK_CAPTURE(BM_Kernel, neon, Kernel::Neon)->Apply(sizes);
BENCHMARK_CAPTURE(BM_KernelAfterDigest, scalar, Kernel::Scalar)->Apply(sizes)->UseManualTime();
BENCHMARK_CAPTURE(BM_KernelAfterDigest, portable, Kernel::Portable)->Apply(sizes)->UseManualTime();
BENCHMARK_CAPTURE(BM_KernelAfterDigest, sse2, Kernel::Sse2)->Apply(sizes)->UseManualTime();
BENCHMARK_CAPTURE(BM_KernelAfterDigest, avx2, Kernel::Avx2)->Apply(sizes)->UseManualTime();
BENCHMARK_CAPTURE(BM_KernelAfterDigest, neon, Kernel::Neon)->Apply(sizes)->UseManualTime();

}  // namespace

BENCHMARK_MAIN();
