#include "sums/block_reader.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <condition_variable>
#include <limits>
#include <mutex>
#include <new>
#include <stdexcept>
#include <thread>

namespace sumcheck {

namespace {
constexpr std::size_t kBufferAlignment = 4096;  // copies into a page-aligned buffer run fastest
// Results the workers may hold ready for the caller (1024 blocks, 256 MB
// of a file's bytes in 72 KB of results): far more than they read at once,
// so that they never wait for a caller that takes its blocks in batches,
// and room for each to read a whole file of its own from a cold cache.
constexpr std::int64_t kRing = 1024;
// The caller, once it has caught up with the workers, sleeps until this
// many blocks are in, not until the next one is: one wake-up per batch.
constexpr std::int64_t kBatch = 16;
constexpr std::int64_t kNobody = std::numeric_limits<std::int64_t>::max();
}  // namespace

// The files of one queue read as one run of blocks numbered across them.
// The caller fills a file's entry before it publishes `end`, and resets the
// entry only after taking its last block: a worker reads a file only for a
// block it has taken on, which no one changes meanwhile. Before that it
// looks at the entry of the block it means to take on, which may be
// another's by then (it came too late, and then the taking fails): what it
// looks at there is atomic.
struct BlockReader::Stream {
  struct File {
    std::shared_ptr<OpenFile> file;
    std::int64_t size = 0;
    std::atomic<std::int64_t> first{0};  // its first block in the run
    std::atomic<std::int64_t> end{0};    // one past its last block
    // Read in order by one worker at a time, not a block to each worker in
    // turn: most of it must come from the device, and the system reads
    // ahead for a reader that goes on where it left off.
    std::atomic<bool> in_order{false};
  };
  struct Slot {
    std::atomic<std::int64_t> block{-1};  // whose result is here
    Block result;
  };
  std::array<File, kMaxQueued> files;  // the n-th file queued in files[n % kMaxQueued]
  std::atomic<std::int64_t> file_count{0};
  std::atomic<std::int64_t> end{0};            // blocks of all files queued
  std::atomic<std::int64_t> claimed{0};        // blocks a worker has taken on
  std::atomic<std::int64_t> taken{0};          // blocks the caller has taken
  std::atomic<std::int64_t> wake_at{kNobody};  // the block the sleeping caller waits for
  std::atomic<bool> dropped{false};
  int readers = 0;                // workers in it, under the pool's mutex
  std::array<Slot, kRing> slots;  // block b's result in slots[b % kRing]

  // The file of a block taken on: the newest that starts at or before it.
  // Its entry stays until the caller has taken the block.
  const File& file_of(std::int64_t b) const {
    std::int64_t n = file_count.load() - 1;
    while (files[static_cast<std::size_t>(n) % kMaxQueued].first.load() > b) --n;
    return files[static_cast<std::size_t>(n) % kMaxQueued];
  }
  // The same for a block that may have been taken on and taken by others
  // meanwhile: null when the entries no longer hold its file (they hold the
  // last kMaxQueued files only).
  const File* file_if_queued(std::int64_t b) const {
    const std::int64_t count = file_count.load();
    for (std::int64_t n = count - 1; n >= 0 && n >= count - static_cast<std::int64_t>(kMaxQueued); --n) {
      const File& f = files[static_cast<std::size_t>(n) % kMaxQueued];
      if (f.first.load() <= b) return &f;
    }
    return nullptr;
  }
  bool in(std::int64_t b) const { return slots[static_cast<std::size_t>(b % kRing)].block.load() == b; }
  const Block& result(std::int64_t b) const { return slots[static_cast<std::size_t>(b % kRing)].result; }
};

// What the workers share: the stream they read, and where they sleep. A
// worker holds the pool and its stream, so both outlive the reader for as
// long as a worker is still in a read.
struct BlockReader::Pool {
  std::mutex mutex;
  std::condition_variable work;   // for the workers: more files, room for results, a new stream, the end
  std::condition_variable ready;  // for the caller: the block it waits for
  std::condition_variable left;   // for the caller: a worker left a stream
  std::shared_ptr<Stream> stream;
  std::atomic<int> waiting_for_room{0};
  std::atomic<int> waiting_for_files{0};
  bool quit = false;
  // Workers let go: a worker just started waits until its index is below
  // this, which the caller raises once it has started all it wants.
  unsigned let_go = 0;
  // Which workers are in a read (and the sums of its block). Set before a
  // worker looks whether its stream was dropped, which the reader's end
  // sets before it looks here: a read is either never begun, or seen.
  std::array<std::atomic<bool>, kMaxWorkers> reading{};
};

void BlockReader::Buffer::operator()(unsigned char* p) const {
  ::operator delete (p, std::align_val_t{kBufferAlignment});
}

BlockReader::BufferPtr BlockReader::new_buffer() {
  // A block, and the first byte before the first block. Aligned new, not
  // aligned_alloc: the Windows C runtime has no aligned_alloc.
  constexpr std::size_t size =
      (kBlockLength + 1 + kBufferAlignment - 1) / kBufferAlignment * kBufferAlignment;
  return BufferPtr(static_cast<unsigned char*>(::operator new (size, std::align_val_t{kBufferAlignment})));
}

unsigned BlockReader::workers_for(unsigned cores) {
  // The caller mostly sleeps while the workers read: one worker per core.
  // On one core the caller reads alone: the hand-overs would only cost.
  return cores <= 1 ? 0 : std::min(cores, kMaxWorkers);
}

BlockReader::BlockReader(unsigned workers, std::int64_t bytes_per_worker)
    : worker_count_(workers),
      bytes_per_worker_(std::max<std::int64_t>(bytes_per_worker, 1)),
      pool_(std::make_shared<Pool>()),
      stream_(std::make_shared<Stream>()) {
  pool_->stream = stream_;
}

BlockReader::~BlockReader() {
  {
    std::lock_guard<std::mutex> lock(pool_->mutex);
    pool_->quit = true;
    stream_->dropped = true;
    pool_->work.notify_all();
  }
  // A worker that is not in a read goes at once, and is waited for, so
  // that no thread of the engine still runs once the program ends; one in
  // a read is left to finish it on its own, which may stall.
  for (std::size_t i = 0; i < workers_.size(); ++i) {
    if (pool_->reading[i].load()) {
      workers_[i].detach();
    } else {
      workers_[i].join();
    }
  }
}

std::int64_t BlockReader::blocks_of(std::int64_t size) {
  const auto length = static_cast<std::int64_t>(kBlockLength);
  return size <= 0 ? 0 : std::max<std::int64_t>(1, (size - 1 + length - 1) / length);
}

BlockReader::Block BlockReader::read_block(OpenFile& file, std::int64_t size, std::int64_t block,
                                           unsigned char* buffer) {
  // Block k holds positions 1 + k * kBlockLength on; the first block is read
  // from position 0, so that the first byte comes in the same read.
  const std::int64_t first = 1 + block * static_cast<std::int64_t>(kBlockLength);
  const std::int64_t from = block == 0 ? 0 : first;
  const std::int64_t end = std::min<std::int64_t>(size, first + static_cast<std::int64_t>(kBlockLength));
  const auto asked = static_cast<std::size_t>(std::max<std::int64_t>(end - from, 0));
  const OpenFile::ReadResult got = file.read_at(from, std::span(reinterpret_cast<std::byte*>(buffer), asked));
  const std::size_t skipped = std::min<std::size_t>(got.count, static_cast<std::size_t>(first - from));
  Block b;
  b.wanted = static_cast<std::size_t>(std::max<std::int64_t>(end - first, 0));
  b.read = {got.count - skipped, got.error};
  add_block_sums(buffer + skipped, b.read.count, b.sums);
  b.digest = piece_digest(buffer, got.count);
  return b;
}

// The analyzer loses the buffer in the thread's lambda, which owns it and
// frees it when the worker ends.
// NOLINTBEGIN(clang-analyzer-cplusplus.NewDeleteLeaks)
void BlockReader::start_workers() {
  // A worker for each bytes_per_worker_ queued and not yet taken, up to the
  // count. A machine that will not give a thread, or the memory for its
  // buffer, gets fewer workers. The reader's end waits for each that is
  // not in a read.
  std::int64_t queued_bytes = 0;
  for (const Queued& q : queue_) queued_bytes += q.size;
  const std::int64_t wanted = std::min<std::int64_t>(worker_count_, queued_bytes / bytes_per_worker_);
  if (static_cast<std::int64_t>(workers_.size()) >= wanted) return;
  // A new thread may first run on the caller's core and, with blocks
  // queued, go on reading there while the caller waits to start the next
  // one (for milliseconds, until the system moves one of them): each new
  // worker waits until all are started, and then they are woken together,
  // on the cores the system finds free.
  while (static_cast<std::int64_t>(workers_.size()) < wanted) {
    try {
      const auto index = static_cast<unsigned>(workers_.size());
      workers_.emplace_back(
          [pool = pool_, index, buffer = new_buffer()]() mutable { work(pool, index, std::move(buffer)); });
    } catch (const std::exception&) {
      worker_count_ = static_cast<unsigned>(workers_.size());
      break;
    }
  }
  std::lock_guard<std::mutex> lock(pool_->mutex);
  pool_->let_go = static_cast<unsigned>(workers_.size());
  pool_->work.notify_all();
}
// NOLINTEND(clang-analyzer-cplusplus.NewDeleteLeaks)

void BlockReader::queue(std::shared_ptr<OpenFile> file, std::int64_t size) {
  const std::int64_t blocks = blocks_of(size);
  if (blocks == 0) return;
  if (queue_.size() == kMaxQueued) throw std::logic_error("BlockReader: too many files queued");
  Stream& s = *stream_;
  const std::int64_t entry = s.file_count.load();
  const std::int64_t first = s.end.load();
  const bool in_order = file->mostly_uncached();  // a system call: not under the lock
  {
    std::lock_guard<std::mutex> lock(pool_->mutex);
    Stream::File& f = s.files[static_cast<std::size_t>(entry) % kMaxQueued];
    f.in_order = in_order;
    f.file = std::move(file);
    f.size = size;
    f.first = first;
    f.end = first + blocks;
    s.file_count = entry + 1;
    s.end = first + blocks;
    queue_.push_back({entry, first, first + blocks, size});
    // A worker for each new block, as far as they sleep.
    for (std::int64_t n = std::min<std::int64_t>(blocks, pool_->waiting_for_files.load()); n > 0; --n) {
      pool_->work.notify_one();
    }
  }
  // The workers are started at the next block taken, once the files
  // queued together are all in: at one go, before any of them reads.
  start_pending_ = true;
}

void BlockReader::clear() {
  // Every block queued was taken: the stream can go on as it is.
  if (queue_.empty()) return;
  std::lock_guard<std::mutex> lock(pool_->mutex);
  stream_->dropped = true;
  if (!workers_.empty()) {
    std::erase_if(dropped_, [](const std::weak_ptr<Stream>& w) { return w.expired(); });
    dropped_.push_back(stream_);
  }
  stream_ = std::make_shared<Stream>();
  pool_->stream = stream_;
  pool_->work.notify_all();
  queue_.clear();
  taken_ = 0;
}

bool BlockReader::release_files() {
  bool held = !queue_.empty();
  clear();
  std::unique_lock<std::mutex> lock(pool_->mutex);
  for (const std::weak_ptr<Stream>& w : dropped_) {
    const std::shared_ptr<Stream> s = w.lock();
    if (!s) continue;
    // A worker in a dropped stream reads no further block of it; once none
    // is in it, its files are no one's.
    pool_->left.wait(lock, [&] { return s->readers == 0; });
    for (Stream::File& f : s->files) {
      held = held || f.file != nullptr;
      f.file.reset();
    }
  }
  dropped_.clear();
  return held;
}

BlockReader::Block BlockReader::next(const std::function<void()>& show_screen) {
  if (queue_.empty()) throw std::logic_error("BlockReader: no file queued");
  Stream& s = *stream_;
  const Queued q = queue_.front();
  const std::int64_t b = taken_;
  Stream::File& f = s.files[static_cast<std::size_t>(q.entry) % kMaxQueued];
  if (start_pending_) {
    start_pending_ = false;
    start_workers();
  }
  Block block;
  if (workers_.empty()) {
    if (!own_buffer_) own_buffer_ = new_buffer();
    if (show_screen && b == q.first) show_screen();
    block = read_block(*f.file, f.size, b - q.first, own_buffer_.get());
    s.claimed = b + 1;  // where workers started later go on
  } else {
    if (!s.in(b)) wait_for(s, b, std::min(b + kBatch, q.end) - 1, show_screen);
    block = s.result(b);
  }
  taken_ = b + 1;
  s.taken = taken_;
  if (taken_ % kBatch == 0 && pool_->waiting_for_room > 0) {
    { std::lock_guard<std::mutex> lock(pool_->mutex); }
    pool_->work.notify_all();
  }
  if (taken_ == q.end) {
    // No worker looks at the file any more: it closes when its owner lets go.
    f.file.reset();
    queue_.pop_front();
  }
  return block;
}

void BlockReader::wait_for(Stream& s, std::int64_t b, std::int64_t last,
                           const std::function<void()>& show_screen) {
  std::unique_lock<std::mutex> lock(pool_->mutex);
  if (pool_->waiting_for_room > 0) pool_->work.notify_all();
  for (;;) {
    // Blocks b to last are wanted, but only up to one that came back short
    // or failed: that one is taken at once, with those before it. Sleep
    // until the last of them that is not in yet has come.
    std::int64_t w = -1;
    for (std::int64_t k = b; k <= last; ++k) {
      if (!s.in(k)) {
        w = k;
      } else if (s.result(k).read.error != FileError::None || s.result(k).read.count < s.result(k).wanted) {
        break;
      }
    }
    if (w < 0) break;
    s.wake_at = w;
    if (pool_->ready.wait_for(lock, kLongestUnshown, [&] { return s.in(w); })) continue;
    // A frame's time: take what is in, else let the screen be shown.
    if (s.in(b)) break;
    if (show_screen) {
      lock.unlock();
      show_screen();
      lock.lock();
    }
  }
  s.wake_at = kNobody;
}

void BlockReader::work(const std::shared_ptr<Pool>& pool, unsigned index, BufferPtr buffer) {
  {
    std::unique_lock<std::mutex> lock(pool->mutex);
    pool->work.wait(lock, [&] { return pool->quit || index < pool->let_go; });
  }
  for (;;) {
    std::shared_ptr<Stream> stream;
    {
      std::unique_lock<std::mutex> lock(pool->mutex);
      pool->work.wait(lock, [&] { return pool->quit || !pool->stream->dropped; });
      if (pool->quit) return;
      stream = pool->stream;
      ++stream->readers;
    }
    work_on(*pool, *stream, index, buffer.get());
    std::lock_guard<std::mutex> lock(pool->mutex);
    if (--stream->readers == 0) pool->left.notify_all();
  }
}

// Reads blocks of `s` until it is dropped or the reader goes.
void BlockReader::work_on(Pool& pool, Stream& s, unsigned index, unsigned char* buffer) {
  for (;;) {
    // Take on the next block once its file is queued and its result has
    // room, or, in a file read in order, every block of it that has room;
    // a worker holds no block while it sleeps.
    std::int64_t b = s.claimed.load();
    std::int64_t last = 0;  // one past the last block taken on
    for (;;) {
      const bool queued = b < s.end.load();
      if (queued && b < s.taken.load() + kRing) {
        const Stream::File* f = s.file_if_queued(b);
        if (f == nullptr) {
          b = s.claimed.load();  // long taken on: look again where the claims stand now
          continue;
        }
        last = f->in_order.load() ? std::min(f->end.load(), s.taken.load() + kRing) : b + 1;
        if (s.claimed.compare_exchange_weak(b, last)) break;
        continue;
      }
      std::unique_lock<std::mutex> lock(pool.mutex);
      std::atomic<int>& waiting = queued ? pool.waiting_for_room : pool.waiting_for_files;
      ++waiting;
      b = s.claimed.load();
      if (!pool.quit && !s.dropped && b >= (queued ? s.taken.load() + kRing : s.end.load())) {
        pool.work.wait(lock);
      }
      --waiting;
      if (pool.quit || s.dropped) return;
      b = s.claimed.load();
    }
    for (; b < last; ++b) {
      std::atomic<bool>& reading = pool.reading[index];
      reading = true;
      if (s.dropped) {
        reading = false;
        return;
      }
      const Stream::File& f = s.file_of(b);
      Stream::Slot& slot = s.slots[static_cast<std::size_t>(b % kRing)];
      slot.result = read_block(*f.file, f.size, b - f.first.load(), buffer);
      reading = false;
      const bool clean =
          slot.result.read.error == FileError::None && slot.result.read.count == slot.result.wanted;
      slot.block = b;
      if (s.wake_at.load() == b || !clean) {
        // The caller looks at the slot under the lock before it sleeps: once
        // the lock was free it sleeps, or saw the block. Woken outside the
        // lock, it does not wake only to wait for it.
        { std::lock_guard<std::mutex> lock(pool.mutex); }
        pool.ready.notify_one();
      }
    }
  }
}

}  // namespace sumcheck
