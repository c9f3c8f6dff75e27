/*
 * Writes a report byte by byte to a device or file with non-blocking calls. The first send opens
 * the path through open, which tries once and remembers the outcome; later sends reuse the
 * descriptor. Each send repeats its write until the byte is taken, an error comes or the stall
 * limit runs out, then adds what a parallel port's status lines tell.
 */
#include "print/device_printer.h"

#include <fcntl.h>
#include <linux/lp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "os/unique_fd_posix.h"
#include "print/device_printer_posix.h"

namespace sumcheck {

// With no line set (0), io_error and timed_out are both raised, since those two flags stand for a
// missing bit.
PrinterStatus status_from_lp_lines(int lines) {
  PrinterStatus s;
  s.out_of_paper = (lines & LP_POUTPA) != 0;
  s.io_error = (lines & LP_PERRORP) == 0;   // the error line is active low
  s.timed_out = (lines & LP_PSELECD) == 0;  // not selected: off line
  return s;
}

struct DevicePrinterPort::Device {
  bool tried = false;
  bool missing = false;
  bool parallel_port = false;  // it answers LPGETSTATUS
  UniqueFd fd;
};

DevicePrinterPort::DevicePrinterPort(std::filesystem::path path, bool create, Meanwhile meanwhile,
                                     std::chrono::milliseconds stall_limit)
    : path_(std::move(path)),
      create_(create),
      stall_limit_(stall_limit),
      meanwhile_(std::move(meanwhile)),
      device_(std::make_unique<Device>()) {}

DevicePrinterPort::~DevicePrinterPort() = default;

bool DevicePrinterPort::open(bool& missing) {
  Device& d = *device_;
  if (!d.tried) {
    // Set before the attempt, so a path that failed is not tried again: each later send on this
    // port is a time-out too.
    d.tried = true;
    // O_NONBLOCK makes a device with no room answer EAGAIN, which lets send keep its own time
    // limit instead of hanging in write.
    const int flags = O_WRONLY | O_APPEND | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | (create_ ? O_CREAT : 0);
    d.fd.reset(::open(path_.c_str(), flags, 0666));
    if (!d.fd) {
      d.missing = errno == ENOENT || errno == ENOTDIR;
    } else {
      int lines = 0;
      d.parallel_port = ::ioctl(d.fd.get(), LPGETSTATUS, &lines) == 0;
    }
  }
  missing = d.missing;
  return static_cast<bool>(d.fd);
}

PrinterStatus DevicePrinterPort::send(unsigned char byte) {
  PrinterStatus status;
  bool missing = false;
  if (!open(missing)) {
    status.timed_out = true;  // no printer answers
    return status;
  }
  const int fd = device_->fd.get();
  // One deadline for the byte, set outside the loop: neither an interrupted write nor a finished
  // poll starts it again.
  const auto deadline = std::chrono::steady_clock::now() + stall_limit_;
  for (;;) {
    const ssize_t n = ::write(fd, &byte, 1);
    if (n == 1) break;
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) {
        status.timed_out = true;
        break;
      }
      // Waited for in slices, the program heard between them.
      pollfd p{fd, POLLOUT, 0};
      // The cast above cut off a fraction, so one is added: 3.7 ms left becomes 3, and poll waits
      // up to 4. A slice is 26 ms at most. The callback runs only when a whole slice passed
      // without room for the byte.
      if (::poll(&p, 1, static_cast<int>(std::min<std::chrono::milliseconds::rep>(left.count(), 25)) + 1) ==
              0 &&
          meanwhile_) {
        meanwhile_();
      }
      continue;
    }
    if (n < 0 && (errno == ENOSPC || errno == EFBIG)) {  // the device or the file is full
      status.out_of_paper = true;
    } else {
      status.io_error = true;  // EIO, EPIPE (the reader went away) and the rest
    }
    break;
  }
  int lines = 0;
  // Asked after a successful write too, so a byte that was taken can still report paper out or off
  // line. The flags are only added, which keeps a failure of the write itself.
  if (device_->parallel_port && ::ioctl(fd, LPGETSTATUS, &lines) == 0) {
    const PrinterStatus port = status_from_lp_lines(lines);
    status.out_of_paper |= port.out_of_paper;
    status.io_error |= port.io_error;
    status.timed_out |= port.timed_out;
  }
  return status;
}

}  // namespace sumcheck
