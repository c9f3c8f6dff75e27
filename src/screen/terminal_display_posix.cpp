#include "screen/terminal_display_posix.h"

#include "os/terminal_session_posix.h"
#include "screen/terminal_caps.h"

namespace sumcheck {

TerminalDisplay::TerminalDisplay(OutputSink& out, int tty_fd, TerminalCaps caps, int rows, int columns)
    : out_(out), tty_fd_(tty_fd), renderer_(std::move(caps), rows, columns) {
  // The first frame clears the screen and turns on the keypad's keys.
  const TerminalCaps& c = renderer_.caps();
  terminal_session::set_restore_bytes("\x18" + c.sgr0 + c.rmkx + c.cnorm);
}

TerminalDisplay::~TerminalDisplay() {
  give_back();
}

void TerminalDisplay::follow_size() {
  int rows = 0, columns = 0;
  terminal_size(tty_fd_, rows, columns);
  if (rows > 0) renderer_.resize(rows, columns);
}

bool TerminalDisplay::draw(const TextScreen& screen, bool last) {
  switch (terminal_session::hold()) {
    case terminal_session::Hold::Held: break;
    case terminal_session::Hold::TakenBack:
      // The shell wrote there meanwhile, at its own size.
      follow_size();
      renderer_.invalidate();
      break;
    case terminal_session::Hold::Shells: return false;  // shown once it is the program's again
  }
  // A frame that is not written whole (the terminal failed, or memory ran
  // out while it was made) leaves the terminal's picture unknown: the next
  // frame draws everything again.
  bool written = false;
  try {
    bytes_.clear();
    renderer_.render(screen, bytes_, last);
    // Should a signal end the program while this frame is written, the
    // cursor goes where this frame leaves it.
    const TerminalCaps& c = renderer_.caps();
    terminal_session::set_restore_bytes("\x18" + c.sgr0 + c.rmkx + c.cnorm +
                                        c.move(renderer_.cursor_row(), renderer_.cursor_column()));
    written = out_.write_all(bytes_);
  } catch (...) {
    renderer_.invalidate();
    throw;
  }
  if (!written) renderer_.invalidate();
  return written;
}

void TerminalDisplay::release() {
  terminal_session::restore();
}

}  // namespace sumcheck
