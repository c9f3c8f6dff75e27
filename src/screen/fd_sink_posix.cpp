/*
 * Sends bytes to a descriptor in full, or hands the errno text to fail() as the reason.
 */
#include "screen/fd_sink_posix.h"

#include <cerrno>
#include <cstring>

#include "os/write_fully_posix.h"

namespace sumcheck {

bool FdSink::write_all(std::string_view bytes) {
  if (write_fully(fd_, bytes.data(), bytes.size())) return true;
  lost(errno);
  return false;
}

void FdSink::lost(int errno_value) {
  fail(std::strerror(errno_value));
}

}  // namespace sumcheck
