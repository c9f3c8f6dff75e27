// A file whose reads a test holds back: its reads of a block from
// `stall_from` on wait at a gate until the test (or, should the code under
// test never let it, a watchdog) opens it, and a read of `error_block`
// fails with a device error. For tests of what goes on while a read stalls.
#pragma once

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <string_view>
#include <utility>

#include "files/file_access.h"

namespace sumcheck {

struct Gate {
  std::mutex mutex;
  std::condition_variable changed;
  bool open = false;
  bool opened_by_watchdog = false;
  bool closed = false;               // the file was closed: nothing reads it any more
  std::function<bool()> opens_when;  // checked at every change, under the mutex

  void wait_open() {
    std::unique_lock<std::mutex> lock(mutex);
    changed.wait(lock, [&] { return open || (opens_when && opens_when()); });
  }
  void release() {
    std::lock_guard<std::mutex> lock(mutex);
    open = true;
    changed.notify_all();
  }
  // Opens the gate after `limit` unless it was opened before.
  void watch(std::chrono::seconds limit) {
    std::unique_lock<std::mutex> lock(mutex);
    if (!changed.wait_for(lock, limit, [&] { return open; })) {
      opened_by_watchdog = true;
      open = true;
      changed.notify_all();
    }
  }
  bool wait_closed(std::chrono::seconds limit) {
    std::unique_lock<std::mutex> lock(mutex);
    return changed.wait_for(lock, limit, [&] { return closed; });
  }
};

// Every name is present and opens as the one file: a first byte, then
// whole blocks of bytes 7. Block k holds the positions 1 + k * block_length
// on (the first byte goes with block 0).
class GatedFiles : public FileAccess {
 public:
  struct Layout {
    std::size_t block_length;
    std::int64_t blocks;
    std::int64_t stall_from;   // reads of this block and those after wait at the gate
    std::int64_t error_block;  // reads of this block fail; -1: none
  };
  GatedFiles(std::shared_ptr<Gate> gate, const Layout& layout) : gate_(std::move(gate)), layout_(layout) {}

  // Its own presence test: the open's close would tell the gate that the
  // file was closed.
  bool present(std::string_view, FileIdentity& found, FileError&) override {
    found = identity_of(layout_);
    return true;
  }
  std::unique_ptr<OpenFile> open_read(std::string_view, FileError&) override {
    return std::make_unique<File>(gate_, layout_);
  }

 private:
  static FileIdentity identity_of(const Layout& l) {
    return {0, 1, 1 + l.blocks * static_cast<std::int64_t>(l.block_length), 0, 0};
  }
  // Holds copies, not references: the file may outlive the GatedFiles.
  class File : public OpenFile {
   public:
    File(std::shared_ptr<Gate> gate, const Layout& layout) : gate_(std::move(gate)), layout_(layout) {}
    ~File() override {
      std::lock_guard<std::mutex> lock(gate_->mutex);
      gate_->closed = true;
      gate_->changed.notify_all();
    }
    File(const File&) = delete;
    File& operator=(const File&) = delete;
    FileIdentity identity() const override { return identity_of(layout_); }
    ReadResult read_at(std::int64_t position, std::span<std::byte> buffer) override {
      const std::int64_t block = (position - 1) / static_cast<std::int64_t>(layout_.block_length);
      if (block == layout_.error_block) return {0, FileError::DeviceError};
      if (block >= layout_.stall_from) gate_->wait_open();
      std::fill(buffer.begin(), buffer.end(), std::byte{7});
      return {buffer.size(), FileError::None};
    }

   private:
    std::shared_ptr<Gate> gate_;
    const Layout layout_;
  };
  std::shared_ptr<Gate> gate_;
  const Layout layout_;
};

}  // namespace sumcheck
