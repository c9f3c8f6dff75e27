/*
 * Gathers the screen's logged text and writes it to a descriptor, in batches while the program is
 * busy, at once at other moments.
 */
#include "platform/stream_display.h"

#include <unistd.h>

#include <cerrno>

#include "console/text_screen.h"

namespace sumcheck {

namespace {
constexpr std::size_t kFlushSize = 16 * 1024;
}

StreamDisplay::StreamDisplay(int out_fd, TextScreen& screen) : fd_(out_fd) {
  screen.keep_line_log(true);
}

void StreamDisplay::update(TextScreen& screen, Moment moment) {
  // Comes before the take, or an unfinished row would miss this write.
  if (moment != Moment::Busy) screen.log_partial_row();
  out_ += screen.take_line_log();
  if (moment != Moment::Busy || out_.size() >= kFlushSize) write_out();
}

void StreamDisplay::write_out() {
  std::size_t done = 0;
  while (!broken_ && done < out_.size()) {
    const ssize_t n = ::write(fd_, out_.data() + done, out_.size() - done);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
    } else if (!(n < 0 && errno == EINTR)) {
      // Only EINTR is retried; another error or a zero return stops all later writes.
      broken_ = true;
    }
  }
  // Emptied even when broken, so undelivered text cannot pile up.
  out_.clear();
}

}  // namespace sumcheck
