#include "os/terminal_session_posix.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <new>

#include "os/write_fully_posix.h"

namespace sumcheck::terminal_session {

namespace {

constexpr std::size_t kRestoreCapacity = 256;

// The program's stops, in memory shared with the processes it forks.
// Written only by the program, from its suspend handler: `since` is set
// before the stop and cleared after `total` has grown by it, so that a
// reader in between counts the stop twice (a deadline later), never not at
// all.
struct StopRecord {
  std::atomic<std::int64_t> since{0};  // steady nanoseconds when the stop under way began; 0: none
  std::atomic<std::int64_t> total{0};  // nanoseconds of the stops that have ended
  pid_t program = 0;
};
static_assert(std::atomic<std::int64_t>::is_always_lock_free);

std::int64_t steady_nanoseconds() {
  timespec t{};
  ::clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<std::int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

// Two buffers, so that a handler always reads a complete one.
struct RestoreState {
  char bytes[2][kRestoreCapacity] = {};
  std::atomic<int> length[2] = {0, 0};
  std::atomic<int> current{0};
  int out_fd = -1;
  int tty_fd = -1;
  std::atomic<bool> raw{false};
  // The terminal was given back at a stop and not taken again: the program
  // goes on in the background, and the terminal is the shell's.
  std::atomic<bool> given_back{false};
  termios saved{};
  termios raw_modes{};
  // Made once and never closed, so it has no owner: a handler may write to
  // it for as long as the process lives.
  int wake_pipe[2] = {-1, -1};
  std::atomic<unsigned> continues{0};  // SIGCONTs so far
  // Mapped once and never unmapped, like the wake pipe; null when it could
  // not be mapped, and then no stop is counted.
  StopRecord* stops = nullptr;
};

RestoreState state;  // the signal-restore hook

void restore_from_signal() {
  const int saved_errno = errno;
  if (state.given_back.load()) {
    errno = saved_errno;
    return;  // it is the shell's already: nothing of ours goes there
  }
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

// Whether the terminal is ours to use: the program's process group is the
// terminal's foreground one (or the terminal cannot say).
bool in_foreground() {
  const int fd = state.tty_fd >= 0 ? state.tty_fd : state.out_fd;
  const pid_t owner = ::tcgetpgrp(fd);
  return owner == -1 || owner == ::getpgrp();
}

// In the foreground again after the terminal was given back: raw mode
// once more. False when the program is still in the background.
bool take_back() {
  if (!in_foreground()) return false;
  if (state.raw.load()) ::tcsetattr(state.tty_fd, TCSANOW, &state.raw_modes);
  state.given_back.store(false);
  return true;
}

// Going on after a stop: a shell that took the terminal meanwhile has put
// its own modes there, and may have written over the screen. In the
// background the terminal is left alone: the frames wait (hold) until the
// program is in the foreground again, by a `fg` that continues it or one
// that only hands it the terminal.
void take_terminal_again() {
  if (take_back()) {
    wake_up();
  } else {
    state.given_back.store(true);  // continued in the background (after SIGSTOP too)
  }
}

void on_resize(int) {
  const int saved_errno = errno;
  wake_up();
  errno = saved_errno;
}

void on_continue(int) {
  const int saved_errno = errno;
  state.continues.fetch_add(1);
  take_terminal_again();
  errno = saved_errno;
}

// Every handler runs with SIGTTOU blocked: when the program is not the
// shell's direct child, the shell takes the terminal back as soon as the
// program's parent stops, and a terminal-mode call from a process in the
// background would otherwise stop the program inside its handler.
void install(int sig, void (*handler)(int), int flags) {
  struct sigaction sa {};
  sa.sa_handler = handler;
  sigemptyset(&sa.sa_mask);
  sigaddset(&sa.sa_mask, SIGTTOU);
  sa.sa_flags = flags;
  ::sigaction(sig, &sa, nullptr);
}

// Ctrl-Z: the terminal given back, then stopped as usual; when the program
// goes on, on_continue takes the terminal again.
void on_suspend(int) {
  const int saved_errno = errno;
  const unsigned continues = state.continues.load();
  restore_from_signal();
  state.given_back.store(true);
  install(SIGTSTP, SIG_DFL, 0);
  // The stop is raised while SIGTSTP is blocked (as it is in its handler)
  // and taken when it is unblocked. A continue that came after the Ctrl-Z
  // (the shell continued the program's parent at once, or a quick `fg`)
  // cancels it: the program goes on instead of stopping with nothing left
  // to continue it. Raised first, counted after: a continue that comes
  // later discards the pending stop itself, one that came before is counted
  // by then and the stop withdrawn (ignored, a pending signal is dropped).
  // (Counted first, a continue between the count and the raise is lost.)
  // Raised for this thread alone: a worker thread would take a stop sent to
  // the process at once. The time until the program goes on is counted as
  // stopped.
  if (state.stops != nullptr) state.stops->since.store(steady_nanoseconds());
  ::raise(SIGTSTP);
  if (state.continues.load() != continues) {
    install(SIGTSTP, SIG_IGN, 0);
  } else {
    sigset_t tstp;
    sigemptyset(&tstp);
    sigaddset(&tstp, SIGTSTP);
    ::sigprocmask(SIG_UNBLOCK, &tstp, nullptr);  // stops here until continued
    ::sigprocmask(SIG_BLOCK, &tstp, nullptr);
  }
  if (state.stops != nullptr) {
    state.stops->total.fetch_add(steady_nanoseconds() - state.stops->since.load());
    state.stops->since.store(0);
  }
  install(SIGTSTP, on_suspend, SA_RESTART);
  // Should the continue have come while the terminal was being given back,
  // it is taken again here.
  take_terminal_again();
  errno = saved_errno;
}

// The signals whose default action ends the program. SIGPIPE is ignored (a
// reader that went away is a write error) and SIGXFSZ too (a file grown
// past its limit is a write error), both by the platform.
constexpr int kEndingSignals[] = {
    SIGHUP,    SIGINT,  SIGQUIT, SIGILL,  SIGTRAP,   SIGABRT, SIGBUS,  SIGFPE, SIGUSR1,
    SIGSEGV,   SIGUSR2, SIGALRM, SIGTERM, SIGVTALRM, SIGPROF, SIGXCPU, SIGIO,  SIGSYS,
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
#ifdef SIGPWR
    SIGPWR,
#endif
};

void install_ending(int sig) {
  // A signal that the program's starter ignored (nohup, a shell's trap)
  // stays ignored.
  struct sigaction old {};
  if (::sigaction(sig, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) return;
  install(sig, on_end_signal, SA_RESETHAND);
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
  if (state.stops == nullptr) {
    void* shared =
        ::mmap(nullptr, sizeof(StopRecord), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (shared != MAP_FAILED) {
      state.stops = new (shared) StopRecord;
      state.stops->program = ::getpid();
    }
  }
  for (int sig : kEndingSignals) install_ending(sig);
  for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) install_ending(sig);
  install(SIGTSTP, on_suspend, SA_RESTART);
  install(SIGCONT, on_continue, SA_RESTART);
  install(SIGWINCH, on_resize, SA_RESTART);
}

Hold hold() {
  if (!state.given_back.load()) return Hold::Held;
  // Signals are held off meanwhile: a stop or a continue between the look
  // and the modes would leave them to the other.
  sigset_t all, old;
  sigfillset(&all);
  ::sigprocmask(SIG_BLOCK, &all, &old);
  const bool back = state.given_back.load() ? take_back() : true;
  ::sigprocmask(SIG_SETMASK, &old, nullptr);
  return back ? Hold::TakenBack : Hold::Shells;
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
  // What was typed into the program's screen and not yet read is the
  // program's too: none of it is left for the shell to run. Only at the
  // program's own end, while the terminal is still its own and the shell
  // waits: at a stop or an ending signal a shell may have the terminal
  // already (the program's parent stopped or ended first), and what is
  // waiting there is typed to the shell.
  if (state.raw.load() && !state.given_back.load() && in_foreground()) ::tcflush(state.tty_fd, TCIFLUSH);
  restore_from_signal();
  state.raw.store(false);
  state.given_back.store(false);
  state.out_fd = -1;
  install(SIGTSTP, SIG_DFL, 0);
  install(SIGCONT, SIG_DFL, 0);
  ::sigprocmask(SIG_SETMASK, &old, nullptr);
}

int wake_fd() {
  return state.wake_pipe[0];
}

std::chrono::nanoseconds time_stopped() {
  const StopRecord* stops = state.stops;
  if (stops == nullptr) return {};
  const std::int64_t since = stops->since.load();
  std::int64_t total = stops->total.load();
  // A stop under way counts while the program is there to go on: once it
  // has gone (killed while stopped), its stop has ended.
  if (since != 0 && (::getpid() == stops->program || ::getppid() == stops->program)) {
    total += steady_nanoseconds() - since;
  }
  return std::chrono::nanoseconds(total);
}

}  // namespace sumcheck::terminal_session
