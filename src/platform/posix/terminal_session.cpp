#include "platform/posix/terminal_session.h"

#include <fcntl.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>

#include "platform/posix/fd_sink.h"

namespace sumcheck::terminal_session {

namespace {

constexpr std::size_t kRestoreCapacity = 256;

// Two buffers, so that a handler always reads a complete one.
struct RestoreState {
  char bytes[2][kRestoreCapacity] = {};
  std::atomic<int> length[2] = {0, 0};
  std::atomic<int> current{0};
  int out_fd = -1;
  int tty_fd = -1;
  std::atomic<bool> raw{false};
  termios saved{};
  termios raw_modes{};
  int wake_pipe[2] = {-1, -1};
};

RestoreState state;  // the signal-restore hook

void restore_from_signal() {
  const int saved_errno = errno;
  const int i = state.current.load();
  if (state.out_fd >= 0)
    write_fully(state.out_fd, state.bytes[i], static_cast<std::size_t>(state.length[i].load()));
  if (state.raw.load()) ::tcsetattr(state.tty_fd, TCSANOW, &state.saved);
  errno = saved_errno;
}

void on_end_signal(int sig) {
  restore_from_signal();
  // SA_RESETHAND put the default action back; raised again, the signal ends
  // the program once this handler returns.
  ::raise(sig);
}

// The terminal wants everything drawn again: a byte in the wake pipe (when
// the pipe is full, a wake is waiting anyway).
void wake_up() {
  if (state.wake_pipe[1] >= 0) {
    const char c = 'w';
    [[maybe_unused]] const ssize_t n = ::write(state.wake_pipe[1], &c, 1);
  }
}

void on_resize(int) {
  const int saved_errno = errno;
  wake_up();
  errno = saved_errno;
}

void on_suspend(int);

void install(int sig, void (*handler)(int), int flags) {
  struct sigaction sa {};
  sa.sa_handler = handler;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = flags;
  ::sigaction(sig, &sa, nullptr);
}

// Ctrl-Z: the terminal given back, then stopped as usual; on `fg` raw mode
// again and a repaint of everything.
void on_suspend(int) {
  const int saved_errno = errno;
  restore_from_signal();
  install(SIGTSTP, SIG_DFL, 0);
  sigset_t tstp;
  sigemptyset(&tstp);
  sigaddset(&tstp, SIGTSTP);
  ::raise(SIGTSTP);
  ::sigprocmask(SIG_UNBLOCK, &tstp, nullptr);  // stops here until continued
  ::sigprocmask(SIG_BLOCK, &tstp, nullptr);
  install(SIGTSTP, on_suspend, SA_RESTART);
  if (state.raw.load()) ::tcsetattr(state.tty_fd, TCSANOW, &state.raw_modes);
  wake_up();
  errno = saved_errno;
}

}  // namespace

bool enter_raw_mode(int tty_fd) {
  termios t{};
  if (::tcgetattr(tty_fd, &t) != 0) return false;
  state.saved = t;
  state.tty_fd = tty_fd;
  t.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO | IEXTEN));
  t.c_iflag &= static_cast<tcflag_t>(~(IXON | ICRNL | INLCR | IGNCR | ISTRIP));
  t.c_cc[VMIN] = 1;
  t.c_cc[VTIME] = 0;
  if (::tcsetattr(tty_fd, TCSANOW, &t) != 0) return false;
  state.raw_modes = t;
  state.raw.store(true);
  return true;
}

void install_signal_restore(int out_fd) {
  state.out_fd = out_fd;
  if (state.wake_pipe[0] < 0 && ::pipe2(state.wake_pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
    state.wake_pipe[0] = state.wake_pipe[1] = -1;
  }
  // The ends by signal, the crashes among them: the terminal back, then the
  // signal's own end.
  for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}) {
    install(sig, on_end_signal, SA_RESETHAND);
  }
  install(SIGTSTP, on_suspend, SA_RESTART);
  install(SIGWINCH, on_resize, SA_RESTART);
}

void set_restore_bytes(std::string_view bytes) {
  const int next = 1 - state.current.load();
  const std::size_t n = std::min(bytes.size(), kRestoreCapacity);
  std::memcpy(state.bytes[next], bytes.data(), n);
  state.length[next].store(static_cast<int>(n));
  state.current.store(next);
}

void restore() {
  sigset_t all, old;
  sigfillset(&all);
  ::sigprocmask(SIG_BLOCK, &all, &old);
  restore_from_signal();
  state.raw.store(false);
  state.out_fd = -1;
  install(SIGTSTP, SIG_DFL, 0);
  ::sigprocmask(SIG_SETMASK, &old, nullptr);
}

int wake_fd() {
  return state.wake_pipe[0];
}

}  // namespace sumcheck::terminal_session
