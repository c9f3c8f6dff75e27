#include "os/terminal_session_posix.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdlib>
#include <string_view>

#include "os/unique_fd_posix.h"

namespace sumcheck {
namespace {

// A pseudo-terminal: what is written at `keyboard` waits at `tty` to be read.
struct Pty {
  UniqueFd keyboard{::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC)};
  UniqueFd tty;
  Pty() {
    if (!keyboard || ::grantpt(keyboard.get()) != 0 || ::unlockpt(keyboard.get()) != 0) return;
    tty.reset(::open(::ptsname(keyboard.get()), O_RDWR | O_NOCTTY | O_CLOEXEC));
  }
  void type(std::string_view keys) const {
    ASSERT_EQ(::write(keyboard.get(), keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
    ::usleep(20000);  // through the line discipline
  }
  int unread() const {
    int n = -1;
    return ::ioctl(tty.get(), FIONREAD, &n) == 0 ? n : -1;
  }
};

// Keys typed before the program took the keyboard are its to read; what
// was typed into its screen and never read is dropped when it gives the
// keyboard back, so the shell runs none of it.
TEST(TerminalSession, KeysTypedAheadAreReadAndThoseLeftAtTheEndAreDropped) {
  Pty pty;
  ASSERT_TRUE(pty.tty);
  pty.type("y\r");
  ASSERT_TRUE(terminal_session::enter_raw_mode(pty.tty.get()));
  EXPECT_EQ(pty.unread(), 2);
  pty.type("touch LEAKED\r");
  EXPECT_GT(pty.unread(), 2);
  terminal_session::restore();
  EXPECT_EQ(pty.unread(), 0);
}

}  // namespace
}  // namespace sumcheck
