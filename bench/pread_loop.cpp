// pread_loop [--threads N] [--digest] [--sums] FILE...: the copy limit. Every named
// file read through once by N threads, each taking the next 256 KiB block
// (aligned, from a counter shared across all files, so no thread idles at a
// file's end) into a page-aligned buffer of its own; nothing is done with
// the bytes, or with --digest each block is hashed with XXH3-128 as the
// engine hashes it (the copy-and-digest floor: what any program that reads
// and digests every byte must at least spend), and with --sums also summed
// with the engine's kernel (what the engine itself must at least spend). N defaults to the number of
// threads the engine reads with on the cores this process may use.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "app/machine.h"
#include "sums/block_kernel.h"
#include "sums/block_reader.h"
#include "sums/file_digest.h"

namespace {

constexpr long long kBlock = 256 * 1024;

struct File {
  int fd;
  long long first_block;  // in the numbering across all files
};

}  // namespace

int main(int argc, char** argv) {
  // With no worker the engine's own thread reads: one thread.
  unsigned threads = std::max(1u, sumcheck::BlockReader::workers_for(sumcheck::usable_cores()));
  bool digest = false;
  bool sums = false;
  int i = 1;
  for (; i < argc; ++i) {
    if (i + 1 < argc && std::strcmp(argv[i], "--threads") == 0) {
      threads = static_cast<unsigned>(std::max(1, std::atoi(argv[++i])));
    } else if (std::strcmp(argv[i], "--digest") == 0) {
      digest = true;
    } else if (std::strcmp(argv[i], "--sums") == 0) {
      sums = true;
    } else {
      break;
    }
  }
  if (i < argc && std::strcmp(argv[i], "--print-threads") == 0) {
    std::printf("%u\n", threads);
    return 0;
  }
  std::vector<File> files;
  long long blocks = 0;
  for (; i < argc; ++i) {
    const int fd = ::open(argv[i], O_RDONLY);
    struct stat st {};
    if (fd < 0 || ::fstat(fd, &st) != 0) {
      std::perror(argv[i]);
      return 1;
    }
    files.push_back({fd, blocks});
    blocks += (st.st_size + kBlock - 1) / kBlock;
  }
  if (files.empty()) {
    std::fprintf(stderr,
                 "usage: pread_loop [--threads N] [--digest] FILE... | [--threads N] --print-threads\n");
    return 2;
  }
  std::atomic<long long> next{0};
  std::atomic<unsigned long long> total{0};
  std::atomic<unsigned> folded{0};
  auto work = [&] {
    auto* buffer = static_cast<unsigned char*>(std::aligned_alloc(4096, kBlock));
    unsigned long long got = 0;
    unsigned fold = 0;
    std::size_t f = 0;
    for (long long b; (b = next.fetch_add(1, std::memory_order_relaxed)) < blocks;) {
      while (f + 1 < files.size() && files[f + 1].first_block <= b) ++f;
      const ssize_t n = ::pread(files[f].fd, buffer, kBlock, (b - files[f].first_block) * kBlock);
      if (n <= 0) continue;
      got += static_cast<unsigned long long>(n);
      if (sums) {
        sumcheck::ByteSums s;
        sumcheck::add_block_sums(buffer, static_cast<std::size_t>(n), s);
        fold += static_cast<unsigned>(s.xor_sum);
      }
      if (digest) fold += sumcheck::piece_digest(buffer, static_cast<std::size_t>(n))[0];
    }
    total += got;
    folded += fold;  // kept, so that the hashing is not optimised away
    std::free(buffer);
  };
  std::vector<std::thread> others;
  for (unsigned t = 1; t < threads; ++t) others.emplace_back(work);
  work();
  for (auto& t : others) t.join();
  return total == 0 ? 1 : static_cast<int>(folded.load() & 0u);
}
