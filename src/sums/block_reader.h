// The bytes of a file, positions 1 to L, in blocks, in order, each block
// with its sums. Reading and summing may run ahead on worker threads; the
// caller sees the blocks one after another, as a plain loop would give them.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "ports/file_access.h"
#include "sums/block_kernel.h"

namespace sumcheck {

class BlockReader {
 public:
  // A whole number of 200-byte chunks, so that every block starts at a
  // chunk position (1, 201, 401...).
  static constexpr std::size_t kBlockLength = 1280 * 200;

  // Workers for files of more than one block; 0 reads in the caller's thread.
  explicit BlockReader(unsigned workers = default_workers());
  ~BlockReader();
  BlockReader(const BlockReader&) = delete;
  BlockReader& operator=(const BlockReader&) = delete;

  static unsigned default_workers();

  struct Block {
    std::size_t wanted = 0;     // bytes asked for
    OpenFile::ReadResult read;  // bytes got, and why they stopped short
    ByteSums sums;              // of the bytes got
  };

  // Begins on `file`, whose bytes 1 to `length` are wanted. The file must
  // stay open until stop() or the next start().
  void start(OpenFile& file, std::int64_t length);
  // The next block; only as many calls as the length has blocks.
  Block next();
  // No more reading of the current file; waits for reads under way.
  void stop();

 private:
  struct Slot {
    std::int64_t block = -1;
    Block result;
  };
  struct Buffer {
    void operator()(unsigned char* p) const;
  };
  using BufferPtr = std::unique_ptr<unsigned char, Buffer>;
  static BufferPtr new_buffer();

  Block read_block(OpenFile& file, std::int64_t block, unsigned char* buffer) const;
  void work(BufferPtr buffer);

  std::int64_t length_ = 0;
  std::int64_t blocks_ = 0;
  std::int64_t consumed_ = 0;  // blocks handed to the caller
  OpenFile* file_ = nullptr;
  BufferPtr own_buffer_;

  // The workers' side, under mutex_.
  unsigned worker_count_;
  std::vector<std::thread> workers_;
  std::mutex mutex_;
  std::condition_variable work_ready_;
  std::condition_variable block_ready_;
  std::vector<Slot> slots_;  // block b waits in slot b % size
  std::int64_t next_to_read_ = 0;
  std::int64_t reads_under_way_ = 0;
  std::uint64_t round_ = 0;  // grows with every start and stop
  bool pooled_ = false;      // the current file is read by the workers
  bool quit_ = false;
};

}  // namespace sumcheck
