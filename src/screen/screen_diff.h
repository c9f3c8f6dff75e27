// What a device of so many rows and columns shows of the screen model, and
// the runs of cells that bring it up to date. A device of at least 25 rows
// shows all of them, one of 24 rows 1-24; a smaller one follows the output
// position, so that the newest rows stay in view. Likewise a device
// narrower than the screen shows its columns from the first, as far as it
// reaches, until the output position lies beyond them: then the columns up
// to the output position, so that it and the answer being typed stay in
// view.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "screen/text_screen.h"

namespace sumcheck {

class ScreenDiff {
 public:
  ScreenDiff(int device_rows, int device_columns);

  // The device changed size or lost its picture: it is to be cleared, and
  // the next runs bring every cell that is not blank.
  void reset(int device_rows, int device_columns);
  void invalidate() { reset(rows_, cols_); }
  // True once after a reset: the caller clears the device before the runs.
  bool take_clear();

  int device_rows() const { return rows_; }
  int device_columns() const { return cols_; }

  // A run of cells to write, at a 0-based device row and column.
  struct Run {
    int row;
    int column;
    std::string_view text;
  };
  // Calls `apply` for each run of cells that the device does not show as
  // the model has them, in row order; the device then counts as showing
  // them. With `spare_last_cell` the device's bottom-right cell is never
  // written (a terminal that scrolls when it is).
  void diff(const TextScreen& screen, bool spare_last_cell, const std::function<void(const Run&)>& apply);

  // Where the output position stands on the device (0-based), kept on it.
  int cursor_row(const TextScreen& screen) const;
  int cursor_column(const TextScreen& screen) const;

  // For the last frame: from now on the cursor stands, and the view's
  // columns follow, where whatever runs after the program goes on: column 1
  // of the row below the last one written (the output position itself
  // when it stands at column 1). What the screen shows stays.
  void follow_end() { ending_ = true; }
  // True when that row lies below the device's last: the device moves on a
  // line from its last row (scrolling up by one) to reach it.
  bool end_below(const TextScreen& screen) const;

 private:
  int view_top(const TextScreen& screen) const;
  int view_left(const TextScreen& screen) const;
  // The cell the cursor goes to (1-based): the output position, or the end.
  int focus_row(const TextScreen& screen) const;
  int focus_column(const TextScreen& screen) const;

  int rows_ = 1;
  int cols_ = 1;
  bool clear_ = true;
  bool ending_ = false;
  std::vector<std::string> shown_;  // what each device row shows, as far as the model reaches
};

}  // namespace sumcheck
