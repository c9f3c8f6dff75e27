// Where a display's bytes go: a terminal, a pipe or a file.
#pragma once

#include <string_view>

namespace sumcheck {

class OutputSink {
 public:
  virtual ~OutputSink() = default;
  // Writes every byte; false once the device has failed (the bytes that
  // could not be written are lost, and so is everything after them).
  virtual bool write_all(std::string_view bytes) = 0;
};

}  // namespace sumcheck
