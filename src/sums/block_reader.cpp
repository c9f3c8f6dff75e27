#include "sums/block_reader.h"

#include <algorithm>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <new>
#include <thread>
#include <vector>

#include "ports/display.h"

namespace sumcheck {

namespace {
// Blocks a worker may read ahead of the caller, per worker.
constexpr std::int64_t kAheadPerWorker = 2;
constexpr std::size_t kBufferAlignment = 4096;  // copies into a page-aligned buffer run fastest
}  // namespace

// Everything a worker touches lives here, owned jointly by the reader and
// its workers, so that a worker stalled in a read can outlive the reader.
struct BlockReader::Shared {
  struct Slot {
    std::int64_t block = -1;
    Block result;
  };

  std::mutex mutex;
  std::condition_variable work_ready;
  std::condition_variable block_ready;
  unsigned worker_count = 0;
  unsigned workers_started = 0;
  std::vector<Slot> slots;  // block b waits in slot b % size
  std::shared_ptr<OpenFile> file;
  std::int64_t length = 0;
  std::int64_t blocks = 0;
  std::int64_t consumed = 0;  // blocks handed to the caller
  std::int64_t next_to_read = 0;
  std::uint64_t round = 0;  // grows with every start and stop
  bool pooled = false;      // the current file is read by the workers
  bool quit = false;
};

void BlockReader::Buffer::operator()(unsigned char* p) const {
  std::free(p);
}

BlockReader::BufferPtr BlockReader::new_buffer() {
  constexpr std::size_t size = (kBlockLength + kBufferAlignment - 1) / kBufferAlignment * kBufferAlignment;
  BufferPtr buffer(static_cast<unsigned char*>(std::aligned_alloc(kBufferAlignment, size)));
  if (!buffer) throw std::bad_alloc();
  return buffer;
}

unsigned BlockReader::default_workers() {
  // Measured over 336 MiB of page-cached files on 15 cores: no workers
  // 50 ms, one 62 (the hand-over costs more than it saves), two 33, three
  // 27, four 24, six 42 (the copies contend). So none on two cores or
  // fewer, else up to four, leaving the caller a core.
  const unsigned cores = std::thread::hardware_concurrency();
  return cores <= 2 ? 0 : std::min(cores - 1, 4u);
}

BlockReader::BlockReader(unsigned workers) : shared_(std::make_shared<Shared>()) {
  shared_->worker_count = workers;
  shared_->slots.resize(static_cast<std::size_t>(workers) * kAheadPerWorker);
}

BlockReader::~BlockReader() {
  std::lock_guard<std::mutex> lock(shared_->mutex);
  shared_->quit = true;
  shared_->pooled = false;
  shared_->file.reset();
  shared_->work_ready.notify_all();
}

BlockReader::Block BlockReader::read_block(OpenFile& file, std::int64_t length, std::int64_t block,
                                           unsigned char* buffer) {
  const std::int64_t first = block * static_cast<std::int64_t>(kBlockLength);
  Block b;
  b.wanted = static_cast<std::size_t>(std::min<std::int64_t>(kBlockLength, length - first));
  b.read = file.read_at(1 + first, std::span(reinterpret_cast<std::byte*>(buffer), b.wanted));
  add_block_sums(buffer, b.read.count, b.sums);
  return b;
}

void BlockReader::start(std::shared_ptr<OpenFile> file, std::int64_t length) {
  stop();
  Shared& s = *shared_;
  std::lock_guard<std::mutex> lock(s.mutex);
  s.file = std::move(file);
  s.length = std::max<std::int64_t>(length, 0);
  s.blocks =
      (s.length + static_cast<std::int64_t>(kBlockLength) - 1) / static_cast<std::int64_t>(kBlockLength);
  s.consumed = 0;
  s.next_to_read = 0;
  for (auto& slot : s.slots) slot.block = -1;
  s.pooled = s.worker_count > 0 && s.blocks > 1;
  ++s.round;
  if (!s.pooled) return;
  // The workers start with the first file that needs them. A machine that
  // will not give a thread, or the memory for its buffer, gets fewer. Each
  // worker holds the shared state; none is ever joined.
  while (s.workers_started < s.worker_count) {
    try {
      std::thread([shared = shared_, buffer = new_buffer()]() mutable {
        work(shared, std::move(buffer));
      }).detach();
      ++s.workers_started;
    } catch (const std::exception&) {
      s.worker_count = s.workers_started;
    }
  }
  s.pooled = s.workers_started > 0;
  s.work_ready.notify_all();
}

void BlockReader::stop() {
  std::lock_guard<std::mutex> lock(shared_->mutex);
  shared_->pooled = false;
  shared_->file.reset();
  ++shared_->round;
}

BlockReader::Block BlockReader::next(const std::function<void()>& still_waiting) {
  Shared& s = *shared_;
  std::unique_lock<std::mutex> lock(s.mutex);
  if (!s.pooled) {
    const std::shared_ptr<OpenFile> file = s.file;
    const std::int64_t length = s.length;
    const std::int64_t block = s.consumed++;
    lock.unlock();
    if (!own_buffer_) own_buffer_ = new_buffer();
    return read_block(*file, length, block, own_buffer_.get());
  }
  Shared::Slot& slot = s.slots[static_cast<std::size_t>(s.consumed) % s.slots.size()];
  while (!s.block_ready.wait_for(lock, kFrameInterval, [&] { return slot.block == s.consumed; })) {
    if (!still_waiting) continue;
    lock.unlock();
    still_waiting();
    lock.lock();
  }
  Block b = slot.result;
  slot.block = -1;
  ++s.consumed;
  lock.unlock();
  s.work_ready.notify_all();
  return b;
}

void BlockReader::work(const std::shared_ptr<Shared>& shared, BufferPtr buffer) {
  Shared& s = *shared;
  std::unique_lock<std::mutex> lock(s.mutex);
  for (;;) {
    s.work_ready.wait(lock, [&] {
      return s.quit || (s.pooled && s.next_to_read < s.blocks &&
                        s.next_to_read < s.consumed + static_cast<std::int64_t>(s.slots.size()));
    });
    if (s.quit) return;
    const std::int64_t block = s.next_to_read++;
    const std::uint64_t round = s.round;
    const std::shared_ptr<OpenFile> file = s.file;  // held until the read is over
    const std::int64_t length = s.length;
    lock.unlock();
    Block result = read_block(*file, length, block, buffer.get());
    lock.lock();
    if (round == s.round) {
      Shared::Slot& slot = s.slots[static_cast<std::size_t>(block) % s.slots.size()];
      slot.block = block;
      slot.result = result;
    }
    s.block_ready.notify_all();
  }
}

}  // namespace sumcheck
