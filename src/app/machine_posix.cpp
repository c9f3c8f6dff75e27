// The POSIX machine: a terminal through terminfo and raw mode, or plain
// bytes through pipes and files; POSIX files; the printer device or the
// print spooler.
#include "app/machine.h"

#include <fcntl.h>
#include <unistd.h>
#ifdef __linux__
#include <sched.h>
#endif

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <optional>
#include <thread>

#include "files/file_access_posix.h"
#include "keys/fd_key_source_posix.h"
#include "keys/plain_keys.h"
#include "os/terminal_session_posix.h"
#include "os/unique_fd_posix.h"
#include "print/make_printer_port.h"
#include "screen/fd_sink_posix.h"
#include "screen/stream_display.h"
#include "screen/terminal_caps.h"
#include "screen/terminal_display_posix.h"

namespace sumcheck {

namespace {

// A standard descriptor that is closed would be handed out by the next
// open: a manifest file read as keys, a printer written with the screen.
// Says whether standard output was closed.
bool guard_standard_descriptors() {
  bool output_closed = false;
  for (int fd = 0; fd <= 2; ++fd) {
    if (::fcntl(fd, F_GETFD) == -1 && errno == EBADF) {
      output_closed = output_closed || fd == STDOUT_FILENO;
      const int opened = ::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
      if (opened >= 0 && opened != fd) {
        const UniqueFd spare(opened);  // only its copy at `fd` stays open
        ::dup2(spare.get(), fd);
      }
    }
  }
  return output_closed;
}

// The keyboard as a description of the program's own, which never waits:
// the key source waits in poll, and a read that a stop interrupted in the
// background goes on when the program is continued, when what made the
// terminal readable may have gone to the shell. -1 when the terminal
// cannot be opened again (no handle free, say): then the given one is read.
UniqueFd open_keyboard(int fd) {
  char name[256];
  if (::ttyname_r(fd, name, sizeof name) != 0) return UniqueFd();
  return UniqueFd(::open(name, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
}

}  // namespace

struct Machine::Devices {
  int in_fd = STDIN_FILENO;
  int out_fd = STDOUT_FILENO;
  std::optional<TerminalDescription> terminal;
  int rows = 25;
  int columns = 80;
  FdSink out{STDOUT_FILENO};
  UniqueFd keyboard;  // open_keyboard's, when it opened one
};

Machine::Machine() {
  // A reader that went away is a write error, never a silent death; so is a
  // file grown to its size limit (ulimit -f), such as the printer's file.
  std::signal(SIGPIPE, SIG_IGN);
  std::signal(SIGXFSZ, SIG_IGN);
  const bool output_closed = guard_standard_descriptors();
  devices_ = std::make_unique<Devices>();
  Devices& d = *devices_;
  // Whatever is written now goes nowhere.
  if (output_closed) d.out.lost(EBADF);
  if (::isatty(d.out_fd) == 1) d.terminal = load_terminal_description(d.out_fd);
  if (d.terminal) {
    terminal_size(d.out_fd, d.rows, d.columns);
    width_ = d.columns >= 80 ? 80 : 40;
  }
  files_ = std::make_unique<PosixFileAccess>();
}

Machine::~Machine() {
  display_.reset();
  terminal_session::restore();
}

const std::string& Machine::output_failure() const {
  return devices_->out.failure();
}

void Machine::attach(TextScreen& screen) {
  Devices& d = *devices_;
  const bool keyboard = ::isatty(d.in_fd) == 1;
  if (d.terminal || keyboard) terminal_session::install_signal_restore(d.out_fd);
  if (d.terminal) {
    display_ = std::make_unique<TerminalDisplay>(d.out, d.out_fd, d.terminal->caps, d.rows, d.columns);
  } else {
    display_ = std::make_unique<StreamDisplay>(d.out, screen);
  }
  // A terminal display is drawn again when the terminal asks (a resize, a
  // resume); the key source hears it, the console repaints.
  const int wake_fd = d.terminal ? terminal_session::wake_fd() : -1;
  // A keyboard is read raw whatever the display: keys as they are pressed,
  // edited by the program's own line editor, no echo but the program's.
  if (keyboard && terminal_session::enter_raw_mode(d.in_fd)) {
    d.keyboard = open_keyboard(d.in_fd);
    keys_ = std::make_unique<FdKeySource>(
        d.keyboard ? d.keyboard.get() : d.in_fd,
        std::make_unique<KeyDecoder>(d.terminal ? d.terminal->keys : KeySequences{}), wake_fd);
  } else {
    keys_ = std::make_unique<FdKeySource>(d.in_fd, std::make_unique<PlainKeys>(), wake_fd);
  }
}

void Machine::attach_printer(const SpoolerLimits& spooler_limits, const Meanwhile& meanwhile,
                             const std::vector<std::string>& guarded) {
  printer_ = make_printer_port(std::getenv("SUMCHECK_PRINTER"), spooler_limits, meanwhile,
                               machine_parallel_port(), guarded);
}

std::unique_ptr<FileAccess> make_file_access(std::string directory) {
  return std::make_unique<PosixFileAccess>(std::move(directory));
}

unsigned usable_cores() {
  unsigned cores = 0;
#ifdef __linux__
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) == 0) cores = static_cast<unsigned>(CPU_COUNT(&set));
#endif
  if (cores == 0) cores = std::thread::hardware_concurrency();
  return cores;
}

std::string_view platform_help() {
  return "  TERM                          the terminal's type\n"
         "\n"
         "The manual: man sumcheck\n";
}

std::string_view platform_help_option() {
  return {};
}

}  // namespace sumcheck
