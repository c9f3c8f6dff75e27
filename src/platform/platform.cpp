#include "platform/platform.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <functional>

#include "platform/fd_keys.h"
#include "platform/stream_display.h"
#include "platform/terminal_display.h"
#include "platform/terminal_session.h"

namespace sumcheck {

namespace {

// A standard descriptor that is closed would be handed out by the next
// open: a manifest file read as keys, a printer written with the screen.
void guard_standard_descriptors() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (::fcntl(fd, F_GETFD) == -1 && errno == EBADF) {
      const int opened = ::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
      if (opened >= 0 && opened != fd) {
        ::dup2(opened, fd);
        ::close(opened);
      }
    }
  }
}

}  // namespace

Platform::Platform(int in_fd, int out_fd) : in_fd_(in_fd), out_fd_(out_fd) {
  guard_standard_descriptors();
  if (::isatty(out_fd_) == 1) terminal_ = load_terminal_description(out_fd_);
  if (terminal_) {
    terminal_size(out_fd_, rows_, columns_);
    width_ = columns_ >= 80 ? 80 : 40;
  }
}

Platform::~Platform() {
  display_.reset();
  terminal_session::restore();
}

void Platform::attach(TextScreen& screen) {
  const bool keyboard = ::isatty(in_fd_) == 1;
  if (terminal_ || keyboard) terminal_session::install_signal_restore(out_fd_);
  TerminalDisplay* terminal = nullptr;
  if (terminal_) {
    auto display = std::make_unique<TerminalDisplay>(out_fd_, terminal_->caps, rows_, columns_);
    terminal = display.get();
    display_ = std::move(display);
  } else {
    display_ = std::make_unique<StreamDisplay>(out_fd_, screen);
  }
  // A keyboard is read raw whatever the display: keys as they are pressed,
  // edited by the program's own line editor, no echo but the program's.
  if (keyboard && terminal_session::enter_raw_mode(in_fd_)) {
    auto decoder = std::make_unique<KeyDecoder>(terminal_ ? terminal_->keys : common_key_sequences());
    std::function<void()> on_wake;
    if (terminal) on_wake = [terminal] { terminal->repaint(); };
    keys_ = std::make_unique<FdKeySource>(in_fd_, std::move(decoder), std::move(on_wake));
  } else {
    keys_ = std::make_unique<FdKeySource>(in_fd_, nullptr);
  }
}

}  // namespace sumcheck
