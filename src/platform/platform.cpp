#include "platform/platform.h"

#include <unistd.h>

#include "platform/fd_keys.h"
#include "platform/stream_display.h"
#include "platform/terminal_display.h"
#include "platform/terminal_session.h"

namespace sumcheck {

Platform::Platform(int in_fd, int out_fd) : in_fd_(in_fd), out_fd_(out_fd) {
  if (::isatty(out_fd_) == 1) terminal_ = load_terminal_description(out_fd_);
  if (terminal_) {
    terminal_size(out_fd_, rows_, columns_);
    width_ = columns_ >= 80 ? 80 : 40;
  }
}

void Platform::attach(TextScreen& screen) {
  if (!terminal_) {
    display_ = std::make_unique<StreamDisplay>(out_fd_, screen);
    keys_ = std::make_unique<FdKeySource>(in_fd_, nullptr);
    return;
  }
  terminal_session::install_signal_restore(out_fd_);
  auto display = std::make_unique<TerminalDisplay>(out_fd_, terminal_->caps, rows_, columns_);
  TerminalDisplay* shown = display.get();
  display_ = std::move(display);
  if (::isatty(in_fd_) == 1 && terminal_session::enter_raw_mode(in_fd_)) {
    keys_ = std::make_unique<FdKeySource>(in_fd_, std::make_unique<KeyDecoder>(terminal_->keys),
                                          [shown] { shown->repaint(); });
  } else {
    keys_ = std::make_unique<FdKeySource>(in_fd_, nullptr);
  }
}

}  // namespace sumcheck
