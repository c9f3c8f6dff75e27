#include "screen/frame_renderer.h"

namespace sumcheck {

FrameRenderer::FrameRenderer(TerminalCaps caps, int terminal_rows, int terminal_columns)
    : caps_(std::move(caps)), diff_(terminal_rows, terminal_columns) {}

void FrameRenderer::resize(int terminal_rows, int terminal_columns) {
  if (cleared_ && terminal_rows > diff_.device_rows()) brought_back_ += terminal_rows - diff_.device_rows();
  diff_.reset(terminal_rows, terminal_columns);
}

void FrameRenderer::move_to(int row, int column, std::string& out) {
  if (row == cursor_row_ && column == cursor_col_) return;
  out += caps_.move(row, column);
  cursor_row_ = row;
  cursor_col_ = column;
}

void FrameRenderer::render(const TextScreen& screen, std::string& out, bool last) {
  if (last) diff_.follow_end();
  if (diff_.take_clear()) {
    // After a stop or a resize nothing on the terminal can be trusted. The
    // first frame clears as the terminal clears; a repaint clears what
    // the program drew without a copy of it in the scrollback (TerminalCaps).
    out += caps_.sgr0;
    out += caps_.smkx;
    if (cleared_ && brought_back_ > 0) {
      // What the taller terminal brought into view goes back up, in order.
      out += caps_.move(diff_.device_rows() - 1, 0);
      out.append(static_cast<std::size_t>(brought_back_), '\n');
    }
    brought_back_ = 0;
    out += cleared_ ? caps_.repaint : caps_.clear;
    cleared_ = true;
    cursor_shown_ = -1;
    cursor_row_ = cursor_col_ = 0;
  }
  diff_.diff(screen, caps_.last_cell_scrolls, [&](const ScreenDiff::Run& run) {
    if (cursor_shown_ == 1) {
      out += caps_.civis;  // no cursor jumping about while cells change
      cursor_shown_ = 0;
    }
    move_to(run.row, run.column, out);
    out.append(run.text);
    cursor_col_ += static_cast<int>(run.text.size());
    if (cursor_col_ >= diff_.device_columns()) cursor_row_ = cursor_col_ = -1;  // pending wrap: unknown
  });
  move_to(diff_.cursor_row(screen), diff_.cursor_column(screen), out);
  if (last && diff_.end_below(screen)) {
    out += "\r\n";  // on the last row, the terminal scrolls up by one
    cursor_col_ = 0;
  }
  const int want_shown = screen.cursor_visible() ? 1 : 0;
  if (want_shown != cursor_shown_) {
    out += want_shown ? caps_.cnorm : caps_.civis;
    cursor_shown_ = want_shown;
  }
}

}  // namespace sumcheck
