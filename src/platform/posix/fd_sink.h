// Bytes out through a file descriptor: the terminal, a pipe or a file.
#pragma once

#include <cstddef>

#include "platform/output_sink.h"

namespace sumcheck {

// Writes all `size` bytes to `fd`. A write that is interrupted goes on; a
// descriptor that is full for now (non-blocking, a slow reader, a terminal
// stopped by Ctrl-S) is waited for until it takes more. False on a real
// error (the reader went away, the device is gone): the rest is lost. Uses
// write() and poll() alone, so the signal handlers use it too.
bool write_fully(int fd, const char* data, std::size_t size);

class FdSink : public OutputSink {
 public:
  explicit FdSink(int fd) : fd_(fd) {}
  int fd() const { return fd_; }
  bool write_all(std::string_view bytes) override;
  // Counts as failed from the start, for the `errno_value` given: a
  // descriptor that was closed when the program started.
  void lost(int errno_value);

 private:
  int fd_;
};

}  // namespace sumcheck
