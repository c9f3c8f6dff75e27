/*
 * Compares the screen model with a remembered copy of the device's cells and hands over just the
 * runs that differ. view_top and view_left choose the part of the model in view, and both the runs
 * and the cursor are placed relative to it. After a reset the copy is blank, so the device must
 * really be cleared before the runs are applied.
 */
#include "screen/screen_diff.h"

#include <algorithm>

namespace sumcheck {

ScreenDiff::ScreenDiff(int device_rows, int device_columns) {
  reset(device_rows, device_columns);
}

void ScreenDiff::reset(int device_rows, int device_columns) {
  rows_ = std::max(1, device_rows);
  cols_ = std::max(1, device_columns);
  clear_ = true;
}

bool ScreenDiff::take_clear() {
  if (!clear_) return false;
  // Only the cells that can show the model are kept, however large the
  // device: at most 25 rows of the widest screen.
  shown_.assign(std::min(rows_, TextScreen::kRows), std::string(std::min(cols_, TextScreen::kMaxWidth), ' '));
  clear_ = false;
  return true;
}

int ScreenDiff::view_top(const TextScreen& screen) const {
  if (rows_ >= TextScreen::kScrollRows) return 0;
  // With 10 device rows and the output position on row 24, the top is 14, so rows 15 to 24 show.
  return std::clamp(screen.row() - rows_, 0, TextScreen::kRows - rows_);
}

int ScreenDiff::view_left(const TextScreen& screen) const {
  if (cols_ >= screen.width()) return 0;
  // On 5 columns with the position at column 9, left is 4, which shows columns 5 to 9.
  return std::clamp(focus_column(screen) - cols_, 0, screen.width() - cols_);
}

int ScreenDiff::focus_row(const TextScreen& screen) const {
  return ending_ && screen.column() > 1 ? screen.row() + 1 : screen.row();
}

int ScreenDiff::focus_column(const TextScreen& screen) const {
  return ending_ ? 1 : screen.column();
}

void ScreenDiff::diff(const TextScreen& screen, bool spare_last_cell,
                      const std::function<void(const Run&)>& apply) {
  take_clear();  // a caller that did not clear still gets every cell
  const int top = view_top(screen);
  const int left = view_left(screen);
  const int visible_rows = std::min(rows_, TextScreen::kRows - top);
  const int visible_cols = std::min(screen.width(), cols_);
  for (int r = 0; r < visible_rows; ++r) {
    const std::string_view model = screen.row_text(top + r + 1).substr(left, visible_cols);
    std::string& shown = shown_[r];
    int c = 0;
    while (c < visible_cols) {
      if (model[c] == shown[c]) {
        ++c;
        continue;
      }
      int end = c + 1;
      while (end < visible_cols && model[end] != shown[end]) ++end;
      // The spared cell stays different in shown_, so a later diff without sparing still sends it.
      if (spare_last_cell && r == rows_ - 1 && end == cols_) --end;
      // The spared cell was the whole run; going on would apply an empty run and never advance c.
      if (end <= c) break;
      apply(Run{r, c, model.substr(c, end - c)});
      shown.replace(c, end - c, model.substr(c, end - c));
      c = end;
    }
  }
}

int ScreenDiff::cursor_row(const TextScreen& screen) const {
  return std::clamp(focus_row(screen) - 1 - view_top(screen), 0, rows_ - 1);
}

int ScreenDiff::cursor_column(const TextScreen& screen) const {
  return std::clamp(focus_column(screen) - 1 - view_left(screen), 0, cols_ - 1);
}

bool ScreenDiff::end_below(const TextScreen& screen) const {
  // Tests the row before cursor_row clamps it: on 10 rows with row 24 left open, 25 - 1 - 14 = 10
  // lies one past the last row, 9.
  return ending_ && focus_row(screen) - 1 - view_top(screen) >= rows_;
}

}  // namespace sumcheck
