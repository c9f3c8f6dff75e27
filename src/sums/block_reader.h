// The bytes of a file, positions 1 to L, in blocks, in order, each block
// with its sums. Reading and summing may run ahead on worker threads; the
// caller sees the blocks one after another, as a plain loop would give them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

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
  // Never waits for a read: a worker still in one is left to finish it on
  // its own, and holds the file and everything else it touches until then.
  ~BlockReader();
  BlockReader(const BlockReader&) = delete;
  BlockReader& operator=(const BlockReader&) = delete;

  static unsigned default_workers();

  struct Block {
    std::size_t wanted = 0;     // bytes asked for
    OpenFile::ReadResult read;  // bytes got, and why they stopped short
    ByteSums sums;              // of the bytes got
  };

  // Begins on `file`, whose bytes 1 to `length` are wanted.
  void start(std::shared_ptr<OpenFile> file, std::int64_t length);
  // The next block; only as many calls as the length has blocks. Each time
  // the wait for it has lasted another frame interval, `still_waiting` is
  // called (without any lock held), so that the screen can be shown.
  Block next(const std::function<void()>& still_waiting = {});
  // No more reading of the current file. Never waits: reads under way
  // finish on their own and their blocks are dropped.
  void stop();

 private:
  struct Shared;  // the caller's and the workers' common state
  struct Buffer {
    void operator()(unsigned char* p) const;
  };
  using BufferPtr = std::unique_ptr<unsigned char, Buffer>;
  static BufferPtr new_buffer();

  static Block read_block(OpenFile& file, std::int64_t length, std::int64_t block, unsigned char* buffer);
  static void work(const std::shared_ptr<Shared>& shared, BufferPtr buffer);

  std::shared_ptr<Shared> shared_;
  BufferPtr own_buffer_;  // for reading in the caller's thread
};

}  // namespace sumcheck
