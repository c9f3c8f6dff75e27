// Bytes out through a file descriptor: the terminal, a pipe or a file.
#pragma once

#include "screen/output_sink.h"

namespace sumcheck {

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
