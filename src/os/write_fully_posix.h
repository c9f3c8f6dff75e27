// The one write loop of a descriptor, for the output sink and the signal
// handlers alike.
#pragma once

#include <cstddef>

namespace sumcheck {

// Writes all `size` bytes to `fd`. A write that is interrupted goes on; a
// descriptor that is full for now (non-blocking, a slow reader, a terminal
// stopped by Ctrl-S) is waited for until it takes more. False on a real
// error (the reader went away, the device is gone): the rest is lost. Uses
// write() and poll() alone, so the signal handlers use it too.
bool write_fully(int fd, const char* data, std::size_t size);

}  // namespace sumcheck
