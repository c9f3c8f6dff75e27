/*
 * Keeps the cell grid, the output position and an optional line log in step. Text runs through
 * put_char, which calls end_line as soon as a row is full, so col_ stays below width_ between
 * calls. Of the current row, the columns from row_logged_ up to row_extent_ are still owed to the
 * log; leave_row pays them, into held_ during an edit and into log_ otherwise.
 */
#include "screen/text_screen.h"

#include <algorithm>
#include <cstring>

namespace sumcheck {

TextScreen::TextScreen(int width) : width_(width <= 40 ? 40 : kMaxWidth) {
  for (auto& r : cells_) r.fill(' ');
}

void TextScreen::put_item(std::string_view item) {
  if (item.empty()) return;
  // With width 80 and col_ 76, five characters would need 81 columns, so they start a new row.
  if (col_ + static_cast<int>(item.size()) > width_) end_line();
  put_text(item);
}

void TextScreen::put_text(std::string_view text) {
  for (char c : text) put_char(c);
}

void TextScreen::put_char(char c) {
  cells_[row_][col_] = c;
  touch();
  if (++col_ > row_extent_) row_extent_ = col_;
  if (col_ == width_) end_line();
}

void TextScreen::leave_row() {
  if (keep_log_) {
    std::string& out = editing_ ? held_ : log_;
    // Recorded before the append, so that `at` marks where this row's text starts and erase_back
    // can cut it off again.
    if (editing_) held_rows_.push_back({held_.size(), row_logged_});
    if (row_extent_ > row_logged_) {
      out.append(cells_[row_].data() + row_logged_, row_extent_ - row_logged_);
    }
    out.push_back('\n');
  }
  row_extent_ = 0;
  row_logged_ = 0;
}

void TextScreen::end_line() {
  leave_row();
  col_ = 0;
  if (row_ + 1 < kScrollRows) {
    ++row_;
  } else {
    // Moves rows 2-24 up by one; row 25 lies outside the moved block.
    std::memmove(&cells_[0], &cells_[1], sizeof(cells_[0]) * (kScrollRows - 1));
    cells_[kScrollRows - 1].fill(' ');
    row_ = kScrollRows - 1;
  }
  touch();
}

void TextScreen::clear_screen() {
  for (auto& r : cells_) r.fill(' ');
  row_ = col_ = 0;
  row_extent_ = row_logged_ = 0;
  touch();
}

bool TextScreen::set_position(std::optional<int> row, std::optional<int> column) {
  const int r = row.value_or(row_ + 1);
  const int c = column.value_or(col_ + 1);
  if (r < 1 || r > kRows || c < 1 || c > width_) return false;
  if (r - 1 != row_) {
    // A move to another row is a new row for the line log.
    row_extent_ = row_logged_ = 0;
  }
  row_ = r - 1;
  col_ = c - 1;
  touch();
  return true;
}

void TextScreen::erase_back() {
  if (col_ > 0) {
    --col_;
  } else if (row_ > 0) {
    --row_;
    col_ = width_ - 1;
    row_extent_ = width_;
    if (editing_ && !held_rows_.empty()) {
      // The row above is the edited line's, held back: it is the current row again.
      row_logged_ = held_rows_.back().logged;
      // Drops the row's held text and its newline; both are added afresh when the row is left
      // again.
      held_.resize(held_rows_.back().at);
      held_rows_.pop_back();
    } else {
      row_logged_ = width_;  // the row above went into the log when it was left
    }
  } else {
    return;
  }
  cells_[row_][col_] = ' ';
  // The erased character was the last one written on the row.
  row_extent_ = std::max(row_logged_, col_);
  touch();
}

void TextScreen::set_cursor_visible(bool visible) {
  if (cursor_visible_ == visible) return;
  cursor_visible_ = visible;
  touch();
}

void TextScreen::log_partial_row() {
  if (!keep_log_) return;
  int upto = row_extent_;
  // On the edit's first row only the prompt may go out; on later rows upto equals row_logged_, so
  // nothing does.
  if (editing_) upto = held_rows_.empty() ? std::min(row_extent_, edit_column_) : row_logged_;
  if (upto <= row_logged_) return;
  log_.append(cells_[row_].data() + row_logged_, upto - row_logged_);
  row_logged_ = upto;
}

void TextScreen::begin_edit() {
  editing_ = true;
  edit_column_ = col_;
  held_.clear();
  held_rows_.clear();
}

void TextScreen::end_edit() {
  // The held rows precede the current one, whose text follows when it is left.
  log_ += held_;
  held_.clear();
  held_rows_.clear();
  editing_ = false;
}

std::string TextScreen::take_line_log() {
  std::string out;
  out.swap(log_);
  return out;
}

}  // namespace sumcheck
