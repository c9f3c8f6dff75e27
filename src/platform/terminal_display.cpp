/*
 * Draws the screen model on a terminal: a renderer turns each frame into one string of bytes,
 * which is then written out. update() decides whether a frame is due, frame() draws it and notes
 * what was drawn and when, and repaint() draws the last screen again. Once give_back() has run, no
 * more frames are drawn.
 */
#include "platform/terminal_display.h"

#include <time.h>
#include <unistd.h>

#include <cerrno>

#include "platform/terminal_caps.h"
#include "platform/terminal_session.h"

namespace sumcheck {

namespace {

long long now_ns() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<long long>(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

void write_all(int fd, const std::string& bytes) {
  std::size_t done = 0;
  // write() may take only part of the bytes, so the rest is offered again until none is left.
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      return;  // the terminal went away: nothing more can be shown
    }
  }
}

}  // namespace

TerminalDisplay::TerminalDisplay(int out_fd, TerminalCaps caps, int rows, int columns)
    : fd_(out_fd), renderer_(std::move(caps), rows, columns) {
  // The first frame clears the screen and turns on the keypad's keys.
  const TerminalCaps& c = renderer_.caps();
  terminal_session::set_restore_bytes("\x18" + c.sgr0 + c.rmkx + c.cnorm);
}

TerminalDisplay::~TerminalDisplay() {
  give_back();
}

void TerminalDisplay::follow_size() {
  int rows = 0, columns = 0;
  terminal_size(fd_, rows, columns);
  if (rows > 0) renderer_.resize(rows, columns);
}

void TerminalDisplay::frame(const TextScreen& screen) {
  if (terminal_session::take_resize()) follow_size();
  out_.clear();
  renderer_.render(screen, out_);
  // Should a signal end the program while this frame is written, the cursor
  // goes where this frame leaves it.
  const TerminalCaps& c = renderer_.caps();
  terminal_session::set_restore_bytes("\x18" + c.sgr0 + c.rmkx + c.cnorm +
                                      c.move(renderer_.cursor_row(), renderer_.cursor_column()));
  write_all(fd_, out_);
  last_frame_ns_ = now_ns();
  drawn_generation_ = screen.generation();
  last_screen_ = &screen;
}

void TerminalDisplay::update(TextScreen& screen, Moment moment) {
  if (given_back_) return;
  switch (moment) {
    case Moment::Busy:
      // A change that comes too soon is not lost: drawn_generation_ stays behind, so a later Busy
      // call draws it. With a frame finished at 100 ms, a change at 110 waits for the first call
      // at 125 or after.
      if ((screen.generation() != drawn_generation_ || terminal_session::resize_pending()) &&
          now_ns() - last_frame_ns_ >= kFrameIntervalNs) {
        frame(screen);
      }
      break;
    case Moment::BeforeWait: frame(screen); break;
    case Moment::End:
      frame(screen);
      give_back();
      break;
  }
}

void TerminalDisplay::repaint() {
  if (given_back_ || last_screen_ == nullptr) return;
  follow_size();
  frame(*last_screen_);
}

void TerminalDisplay::give_back() {
  if (given_back_) return;
  // Stays set, so the destructor does not restore a second time after Moment::End.
  given_back_ = true;
  terminal_session::restore();
}

}  // namespace sumcheck
