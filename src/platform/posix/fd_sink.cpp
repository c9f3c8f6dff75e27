/*
 * Loops over write() because one call may take only part of the bytes, or none when a signal
 * interrupts it.
 */
#include "platform/posix/fd_sink.h"

#include <unistd.h>

#include <cerrno>

namespace sumcheck {

bool FdSink::write_all(std::string_view bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd_, bytes.data() + done, bytes.size() - done);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
    } else if (!(n < 0 && errno == EINTR)) {
      return false;
    }
  }
  return true;
}

}  // namespace sumcheck
