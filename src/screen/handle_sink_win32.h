// Standard output when it is not a console: bytes out to a pipe or a file.
#pragma once

#include <windows.h>

#include "screen/output_sink.h"

namespace sumcheck {

class HandleSink : public OutputSink {
 public:
  explicit HandleSink(HANDLE handle) : handle_(handle) {}
  // False once a write fails (the reader went away, the device is gone).
  bool write_all(std::string_view bytes) override;

 private:
  HANDLE handle_;
};

}  // namespace sumcheck
