// The screen model: 25 rows of screen-width cells, the output position, the
// scroll area (rows 1-24; row 25 stays blank) and the cursor visibility.
// Every rule of the screen is decided here; displays only copy it out.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sumcheck {

class TextScreen {
 public:
  static constexpr int kRows = 25;
  static constexpr int kScrollRows = 24;  // rows 1-24 scroll; row 25 never does
  static constexpr int kMaxWidth = 80;

  explicit TextScreen(int width = kMaxWidth);

  int width() const { return width_; }
  // The output position, 1-based.
  int row() const { return row_ + 1; }
  int column() const { return col_ + 1; }
  char cell(int row, int column) const { return cells_[row - 1][column - 1]; }
  // The row's cells from column 1 to the screen width.
  std::string_view row_text(int row) const {
    return {cells_[row - 1].data(), static_cast<std::size_t>(width_)};
  }
  bool cursor_visible() const { return cursor_visible_; }
  // Grows whenever a cell, the output position or the cursor changes.
  std::uint64_t generation() const { return generation_; }

  // One item of an output statement: the line-fit test, then its characters.
  void put_item(std::string_view item);
  // Characters written as they come, without the line-fit test (prompts,
  // echo, the fatal error report). Running past the last column moves on to
  // the next row exactly as end_line does.
  void put_text(std::string_view text);
  // Column 1 of the next row; on row 24 the scroll area moves up instead.
  void end_line();
  // Every row blank, output position at row 1, column 1.
  void clear_screen();
  // Replaces the row and/or column of the output position. Returns false,
  // changing nothing, for a position off the screen.
  bool set_position(std::optional<int> row, std::optional<int> column);
  // The line editor's erase: one column back (from column 1 to the last
  // column of the row above), that cell blanked, the position left on it.
  void erase_back();
  void set_cursor_visible(bool visible);

  // The line log: the screen as a line-by-line device (a pipe) would print
  // it. Each row goes into the log once, with a newline, when the output
  // position leaves it; a row rewritten in place is logged as it finally
  // stood. Off unless asked for.
  void keep_line_log(bool on) { keep_log_ = on; }
  // Logs the current row's text written so far (no newline); the rest of the
  // row follows when the position leaves it. Used before every wait.
  void log_partial_row();
  // The line editor's line, from the output position on, until end_edit:
  // what is typed there may be erased again, so the log holds it back (a
  // partial row is logged only up to where the line began, and the rows the
  // line runs over wait) until the line is done, then logs it as it stood.
  void begin_edit();
  void end_edit();
  // Hands over what has been logged and empties the log.
  std::string take_line_log();

 private:
  void put_char(char c);
  void leave_row();  // log the row, reset its extent
  void touch() { ++generation_; }

  int width_;
  int row_ = 0;  // 0-based
  int col_ = 0;  // 0-based
  bool cursor_visible_ = false;
  std::uint64_t generation_ = 0;
  std::array<std::array<char, kMaxWidth>, kRows> cells_{};

  bool keep_log_ = false;
  std::string log_;
  int row_extent_ = 0;  // columns of the current row written since it began
  int row_logged_ = 0;  // columns of the current row already in the log

  // While a line is edited: the rows it has left, not yet logged.
  struct HeldRow {
    std::size_t at;  // where its text begins in held_
    int logged;      // its row_logged_ when it was left
  };
  bool editing_ = false;
  int edit_column_ = 0;  // where the line began on its first row
  std::string held_;
  std::vector<HeldRow> held_rows_;
};

}  // namespace sumcheck
