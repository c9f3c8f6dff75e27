#include "sums/block_reader.h"

#include <algorithm>
#include <new>

namespace sumcheck {

namespace {
// Blocks a worker may read ahead of the caller, per worker.
constexpr std::int64_t kAheadPerWorker = 2;
constexpr std::size_t kBufferAlignment = 4096;  // copies into a page-aligned buffer run fastest
}  // namespace

void BlockReader::Buffer::operator()(unsigned char* p) const {
  ::operator delete (p, std::align_val_t{kBufferAlignment});
}

BlockReader::BufferPtr BlockReader::new_buffer() {
  constexpr std::size_t size = (kBlockLength + kBufferAlignment - 1) / kBufferAlignment * kBufferAlignment;
  // Aligned new, not aligned_alloc: the Windows C runtime has no aligned_alloc.
  return BufferPtr(static_cast<unsigned char*>(::operator new (size, std::align_val_t{kBufferAlignment})));
}

unsigned BlockReader::default_workers() {
  // Measured over 336 MiB of page-cached files on 15 cores: no workers
  // 50 ms, one 62 (the hand-over costs more than it saves), two 33, three
  // 27, four 24, six 42 (the copies contend). So none on two cores or
  // fewer, else up to four, leaving the caller a core.
  const unsigned cores = std::thread::hardware_concurrency();
  return cores <= 2 ? 0 : std::min(cores - 1, 4u);
}

BlockReader::BlockReader(unsigned workers) : worker_count_(workers) {
  slots_.resize(static_cast<std::size_t>(workers) * kAheadPerWorker);
}

BlockReader::~BlockReader() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    quit_ = true;
  }
  work_ready_.notify_all();
  for (auto& w : workers_) w.join();
}

BlockReader::Block BlockReader::read_block(OpenFile& file, std::int64_t block, unsigned char* buffer) const {
  const std::int64_t first = block * static_cast<std::int64_t>(kBlockLength);
  Block b;
  b.wanted = static_cast<std::size_t>(std::min<std::int64_t>(kBlockLength, length_ - first));
  b.read = file.read_at(1 + first, std::span(reinterpret_cast<std::byte*>(buffer), b.wanted));
  add_block_sums(buffer, b.read.count, b.sums);
  return b;
}

void BlockReader::start(OpenFile& file, std::int64_t length) {
  stop();
  std::lock_guard<std::mutex> lock(mutex_);
  file_ = &file;
  length_ = std::max<std::int64_t>(length, 0);
  blocks_ = (length_ + static_cast<std::int64_t>(kBlockLength) - 1) / static_cast<std::int64_t>(kBlockLength);
  consumed_ = 0;
  next_to_read_ = 0;
  for (auto& s : slots_) s.block = -1;
  pooled_ = worker_count_ > 0 && blocks_ > 1;
  ++round_;
  if (!pooled_) return;
  // The workers start with the first file that needs them. A machine that
  // will not give a thread, or the memory for its buffer, gets fewer.
  while (workers_.size() < worker_count_) {
    try {
      workers_.emplace_back([this, buffer = new_buffer()]() mutable { work(std::move(buffer)); });
    } catch (const std::exception&) {
      worker_count_ = static_cast<unsigned>(workers_.size());
    }
  }
  pooled_ = !workers_.empty();
  work_ready_.notify_all();
}

void BlockReader::stop() {
  std::unique_lock<std::mutex> lock(mutex_);
  pooled_ = false;
  ++round_;
  block_ready_.wait(lock, [this] { return reads_under_way_ == 0; });
  file_ = nullptr;
}

BlockReader::Block BlockReader::next() {
  if (!pooled_) {
    if (!own_buffer_) own_buffer_ = new_buffer();
    return read_block(*file_, consumed_++, own_buffer_.get());
  }
  std::unique_lock<std::mutex> lock(mutex_);
  Slot& slot = slots_[static_cast<std::size_t>(consumed_) % slots_.size()];
  block_ready_.wait(lock, [&] { return slot.block == consumed_; });
  Block b = slot.result;
  slot.block = -1;
  ++consumed_;
  lock.unlock();
  work_ready_.notify_all();
  return b;
}

void BlockReader::work(BufferPtr buffer) {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    work_ready_.wait(lock, [this] {
      return quit_ || (pooled_ && next_to_read_ < blocks_ &&
                       next_to_read_ < consumed_ + static_cast<std::int64_t>(slots_.size()));
    });
    if (quit_) return;
    const std::int64_t block = next_to_read_++;
    const std::uint64_t round = round_;
    OpenFile& file = *file_;
    ++reads_under_way_;
    lock.unlock();
    Block result = read_block(file, block, buffer.get());
    lock.lock();
    --reads_under_way_;
    if (round == round_) {
      Slot& slot = slots_[static_cast<std::size_t>(block) % slots_.size()];
      slot.block = block;
      slot.result = result;
    }
    block_ready_.notify_all();
  }
}

}  // namespace sumcheck
