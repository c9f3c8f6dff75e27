#include "os/write_fully_posix.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>

namespace sumcheck {

bool write_fully(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n > 0) {
      data += n;
      size -= static_cast<std::size_t>(n);
    } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      // Full for now. A device that fails meanwhile wakes the poll, and the
      // next write says how.
      pollfd p{fd, POLLOUT, 0};
      int ready;
      while ((ready = ::poll(&p, 1, -1)) < 0 && errno == EINTR) {
      }
      if (ready < 0) return false;
    } else if (!(n < 0 && errno == EINTR)) {
      return false;
    }
  }
  return true;
}

}  // namespace sumcheck
