#include "platform/posix/terminal_display.h"

#include <time.h>

#include "platform/posix/terminal_caps.h"
#include "platform/posix/terminal_session.h"

namespace sumcheck {

namespace {

long long now_ns() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<long long>(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

}  // namespace

TerminalDisplay::TerminalDisplay(FdSink& out, TerminalCaps caps, int rows, int columns)
    : out_(out), renderer_(std::move(caps), rows, columns) {
  // The first frame clears the screen and turns on the keypad's keys.
  const TerminalCaps& c = renderer_.caps();
  terminal_session::set_restore_bytes("\x18" + c.sgr0 + c.rmkx + c.cnorm);
}

TerminalDisplay::~TerminalDisplay() {
  give_back();
}

void TerminalDisplay::follow_size() {
  int rows = 0, columns = 0;
  terminal_size(out_.fd(), rows, columns);
  if (rows > 0) renderer_.resize(rows, columns);
}

void TerminalDisplay::frame(const TextScreen& screen) {
  bytes_.clear();
  renderer_.render(screen, bytes_);
  // Should a signal end the program while this frame is written, the cursor
  // goes where this frame leaves it.
  const TerminalCaps& c = renderer_.caps();
  terminal_session::set_restore_bytes("\x18" + c.sgr0 + c.rmkx + c.cnorm +
                                      c.move(renderer_.cursor_row(), renderer_.cursor_column()));
  // A terminal that went away can be shown nothing more.
  out_.write_all(bytes_);
  last_frame_ns_ = now_ns();
  drawn_generation_ = screen.generation();
}

void TerminalDisplay::update(TextScreen& screen, Moment moment) {
  if (given_back_) return;
  switch (moment) {
    case Moment::Busy:
      if (screen.generation() != drawn_generation_ && now_ns() - last_frame_ns_ >= kFrameIntervalNs) {
        frame(screen);
      }
      break;
    case Moment::BeforeRead:
      if (screen.generation() != drawn_generation_) frame(screen);
      break;
    case Moment::BeforeWait: frame(screen); break;
    case Moment::Repaint:
      follow_size();
      frame(screen);
      break;
    case Moment::End:
      frame(screen);
      give_back();
      break;
  }
}

void TerminalDisplay::give_back() {
  if (given_back_) return;
  given_back_ = true;
  terminal_session::restore();
}

}  // namespace sumcheck
