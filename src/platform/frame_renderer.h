// The terminal's picture of the screen model: what bytes bring the terminal
// from the last frame to the model's present state, only the cells that
// changed, the cursor left at the output position.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "console/text_screen.h"

namespace sumcheck {

// The escape sequences the terminal display uses, from the terminal's
// description (or made up by tests).
struct TerminalCaps {
  std::string clear;                                     // clear the screen, cursor home
  std::string civis;                                     // hide the cursor
  std::string cnorm;                                     // show the cursor as normal
  std::string sgr0;                                      // normal attribute
  std::string smkx;                                      // keypad transmit mode on
  std::string rmkx;                                      // and off
  bool last_cell_scrolls = false;                        // writing the bottom-right cell scrolls
  std::function<std::string(int row, int column)> move;  // 0-based cursor address
};

class FrameRenderer {
 public:
  FrameRenderer(TerminalCaps caps, int terminal_rows, int terminal_columns);

  // The terminal changed size or lost its picture: the next frame clears and
  // draws everything.
  void resize(int terminal_rows, int terminal_columns);
  void invalidate() { full_repaint_ = true; }

  // Appends to `out` the bytes of one frame.
  void render(const TextScreen& screen, std::string& out);

  // Where the terminal's cursor stands after the last frame (0-based).
  int cursor_row() const { return cursor_row_; }
  int cursor_column() const { return cursor_col_; }
  const TerminalCaps& caps() const { return caps_; }

 private:
  int view_top(const TextScreen& screen) const;
  void move_to(int row, int column, std::string& out);

  TerminalCaps caps_;
  int rows_;
  int cols_;
  bool full_repaint_ = true;
  std::vector<std::string> shown_;  // what each terminal row shows
  int cursor_row_ = -1;             // -1: unknown
  int cursor_col_ = -1;
  int cursor_shown_ = -1;  // -1 unknown, 0 hidden, 1 shown
};

}  // namespace sumcheck
