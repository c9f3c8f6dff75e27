// Bytes out through a file descriptor: the terminal, a pipe or a file.
#pragma once

#include "platform/output_sink.h"

namespace sumcheck {

class FdSink : public OutputSink {
 public:
  explicit FdSink(int fd) : fd_(fd) {}
  int fd() const { return fd_; }
  // A write that is interrupted goes on; one that fails (the reader went
  // away, the device is gone) ends this write.
  bool write_all(std::string_view bytes) override;

 private:
  int fd_;
};

}  // namespace sumcheck
