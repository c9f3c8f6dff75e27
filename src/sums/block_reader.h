// The bytes of the files the engine sums, in blocks, in order, each block
// with its sums (positions 1 on) and its digest (every byte, the first one
// included). Worker threads read, sum and hash ahead, and run on from the
// end of one file into the next one queued; the caller takes the blocks one
// after another, as a plain loop over the files would give them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "files/file_access.h"
#include "sums/block_kernel.h"
#include "sums/file_digest.h"
#include "sums/sum_reporter.h"

namespace sumcheck {

class BlockReader {
 public:
  // A whole number of 200-byte chunks, so that every block starts at a
  // chunk position (1, 201, 401...); a block is a piece of the digest, the
  // first block with the file's first byte before it.
  static constexpr std::size_t kBlockLength = kPieceLength;
  // Files in the queue at once, the one being taken included.
  static constexpr std::size_t kMaxQueued = 4;
  // Each thread's buffer and stack cost about a quarter of a MiB: twelve
  // keep a whole run near 6.5 MiB, and on 15 cores read hot files about a
  // seventh faster than eight.
  static constexpr unsigned kMaxWorkers = 12;

  // A thread costs about as much to start and to end as reading a MiB, and
  // must read several for the hand-overs to pay: a worker is started for
  // each this many bytes queued and not yet taken, so that a run of small
  // files is read by the caller alone.
  static constexpr std::int64_t kBytesPerWorker = std::int64_t{4} << 20;

  // Up to `workers` threads read ahead, started as the bytes queued call
  // for them (at the next block taken after the files are queued); until
  // then (or when no thread can be had) the caller's thread reads.
  explicit BlockReader(unsigned workers, std::int64_t bytes_per_worker = kBytesPerWorker);
  // Never waits for a read: a worker still in one is left to finish it on
  // its own, and holds the file and everything else it touches until then.
  // Every other worker has ended when it returns.
  ~BlockReader();
  BlockReader(const BlockReader&) = delete;
  BlockReader& operator=(const BlockReader&) = delete;

  // The workers for `cores` cores this process may run on: one per core,
  // at most kMaxWorkers; none on one core.
  static unsigned workers_for(unsigned cores);

  // Counted in summed bytes, positions 1 on: the first block's first byte
  // is in its digest only.
  struct Block {
    std::size_t wanted = 0;     // bytes asked for
    OpenFile::ReadResult read;  // bytes got, and why they stopped short
    ByteSums sums;              // of the bytes got
    FileDigest digest{};        // of the bytes got, the first byte included
  };

  // The blocks of a file of `size` bytes: none when it is empty.
  static std::int64_t blocks_of(std::int64_t size);

  // Puts `file`, all `size` bytes of it, in the queue behind the files
  // already there; an empty file is not queued.
  void queue(std::shared_ptr<OpenFile> file, std::int64_t size);
  // Files in the queue with blocks not yet taken.
  std::size_t queued() const { return queue_.size(); }
  // The next block of the first file in the queue; a file leaves the queue
  // with its last block. `show_screen` is called (no lock held) before the
  // caller's thread reads a file's first block itself, and each time a wait
  // for a worker has lasted another frame interval: a read that stalls never
  // leaves an earlier file in view.
  Block next(const std::function<void()>& show_screen = {});
  // Empties the queue. Never waits: reads under way finish on their own and
  // their blocks are dropped, and the workers let go of the files then.
  void clear();
  // Empties the queue and closes every file the reader was given, waiting
  // for the reads under way: afterwards the reader holds no file handle.
  // False when it held none.
  bool release_files();

 private:
  struct Stream;  // one queue's files, blocks and results, shared with the workers
  struct Pool;    // the workers' common state
  struct Buffer {
    void operator()(unsigned char* p) const;
  };
  using BufferPtr = std::unique_ptr<unsigned char, Buffer>;
  static BufferPtr new_buffer();
  static Block read_block(OpenFile& file, std::int64_t size, std::int64_t block, unsigned char* buffer);
  static void work(const std::shared_ptr<Pool>& pool, unsigned index, BufferPtr buffer);
  static void work_on(Pool& pool, Stream& stream, unsigned index, unsigned char* buffer);
  void start_workers();
  void wait_for(Stream& stream, std::int64_t block, std::int64_t last,
                const std::function<void()>& show_screen);

  struct Queued {
    std::int64_t entry;  // its place among all files queued in the stream
    std::int64_t first;  // its first block in the stream's numbering
    std::int64_t end;    // one past its last block
    std::int64_t size;   // in bytes
  };
  unsigned worker_count_;  // at most
  std::int64_t bytes_per_worker_;
  std::vector<std::thread> workers_;  // those started; the n-th is Pool::reading[n]
  std::shared_ptr<Pool> pool_;
  std::shared_ptr<Stream> stream_;
  std::vector<std::weak_ptr<Stream>> dropped_;  // streams cleared while workers may still be in them
  std::deque<Queued> queue_;
  std::int64_t taken_ = 0;      // blocks of the stream taken by the caller
  BufferPtr own_buffer_;        // for reading in the caller's thread
  bool start_pending_ = false;  // files queued since the workers were last counted
};

}  // namespace sumcheck
