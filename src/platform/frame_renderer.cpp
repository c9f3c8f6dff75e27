/*
 * Builds the bytes that turn the picture the terminal last showed into the model's present one.
 * render picks the visible part, compares it with shown_ cell by cell, writes each run that
 * differs and then settles the cursor. shown_ and the cursor fields record what the terminal is
 * believed to show, so the bytes must reach it whole and in order; after a loss, invalidate or
 * resize makes the next frame start over.
 */
#include "platform/frame_renderer.h"

#include <algorithm>

namespace sumcheck {

FrameRenderer::FrameRenderer(TerminalCaps caps, int terminal_rows, int terminal_columns)
    : caps_(std::move(caps)) {
  resize(terminal_rows, terminal_columns);
}

void FrameRenderer::resize(int terminal_rows, int terminal_columns) {
  rows_ = std::max(1, terminal_rows);
  cols_ = std::max(1, terminal_columns);
  full_repaint_ = true;
}

int FrameRenderer::view_top(const TextScreen& screen) const {
  // All 25 rows when they fit, rows 1-24 on a 24-row terminal; on a smaller
  // one the view follows the output position.
  if (rows_ >= TextScreen::kScrollRows) return 0;
  // With 10 terminal rows and output on row 18 this is 8: model rows 9 to 18 show, the output row
  // last.
  const int wanted = screen.row() - rows_;
  return std::clamp(wanted, 0, TextScreen::kRows - rows_);
}

void FrameRenderer::move_to(int row, int column, std::string& out) {
  // An unknown position (-1) equals no cell, so the move is then sent.
  if (row == cursor_row_ && column == cursor_col_) return;
  out += caps_.move(row, column);
  cursor_row_ = row;
  cursor_col_ = column;
}

void FrameRenderer::render(const TextScreen& screen, std::string& out) {
  const int top = view_top(screen);
  const int visible_rows = std::min(rows_, TextScreen::kRows - top);
  const int visible_cols = std::min(screen.width(), cols_);

  if (full_repaint_) {
    // After a stop or a resize nothing on the terminal can be trusted.
    out += caps_.sgr0;
    out += caps_.smkx;
    out += caps_.clear;
    cursor_shown_ = -1;
    // The clear leaves blanks, so only cells that are not spaces differ and get written.
    shown_.assign(rows_, std::string(cols_, ' '));
    cursor_row_ = cursor_col_ = 0;
    full_repaint_ = false;
  }

  std::string cells;
  for (int r = 0; r < visible_rows; ++r) {
    const std::string_view model = screen.row_text(top + r + 1).substr(0, visible_cols);
    std::string& shown = shown_[r];
    int c = 0;
    while (c < visible_cols) {
      if (model[c] == shown[c]) {
        ++c;
        continue;
      }
      int end = c + 1;
      while (end < visible_cols && model[end] != shown[end]) ++end;
      // The bottom-right cell is left unwritten where it would scroll the picture. It stays
      // different in shown_, and a run of that cell alone ends the row at the break below.
      if (caps_.last_cell_scrolls && r == rows_ - 1 && end == cols_) --end;
      if (end <= c) break;
      if (cursor_shown_ == 1) {
        out += caps_.civis;  // no cursor jumping about while cells change
        cursor_shown_ = 0;
      }
      move_to(r, c, out);
      out.append(model.substr(c, end - c));
      shown.replace(c, end - c, model.substr(c, end - c));
      cursor_col_ += end - c;
      if (cursor_col_ >= cols_) cursor_row_ = cursor_col_ = -1;  // pending wrap: unknown
      c = end;
    }
  }

  const int cursor_row = std::clamp(screen.row() - 1 - top, 0, rows_ - 1);
  const int cursor_col = std::clamp(screen.column() - 1, 0, cols_ - 1);
  move_to(cursor_row, cursor_col, out);
  const int want_shown = screen.cursor_visible() ? 1 : 0;
  if (want_shown != cursor_shown_) {
    out += want_shown ? caps_.cnorm : caps_.civis;
    cursor_shown_ = want_shown;
  }
}

}  // namespace sumcheck
