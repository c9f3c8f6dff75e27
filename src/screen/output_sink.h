// Where a display's bytes go: a terminal, a pipe or a file.
#pragma once

#include <string>
#include <string_view>

namespace sumcheck {

class OutputSink {
 public:
  virtual ~OutputSink() = default;
  // Writes every byte; false once the device has failed (the bytes that
  // could not be written are lost, and so is everything after them).
  virtual bool write_all(std::string_view bytes) = 0;
  // Why the first write that failed did, as the system words it; empty
  // while every byte went out.
  const std::string& failure() const { return failure_; }

 protected:
  void fail(std::string reason) {
    if (failure_.empty()) failure_ = reason.empty() ? std::string("output error") : std::move(reason);
  }

 private:
  std::string failure_;
};

}  // namespace sumcheck
