// The terminal's picture of the screen model: the bytes that bring the
// terminal from the last frame to the model's present state, only the
// cells that changed, the cursor left at the output position.
#pragma once

#include <string>

#include "screen/screen_diff.h"
#include "screen/terminal_caps.h"
#include "screen/text_screen.h"

namespace sumcheck {

class FrameRenderer {
 public:
  FrameRenderer(TerminalCaps caps, int terminal_rows, int terminal_columns);

  // The terminal changed size or lost its picture: the next frame clears and
  // draws everything. A terminal made taller brings saved lines back into
  // view from its scrollback (xterm and VTE-based ones do, at the top, the
  // rows below moving down): the user's lines from before the program, or
  // the program's own that a smaller window pushed up. The next frame gives
  // that many rows back to the scrollback before it clears (line feeds at
  // the bottom), so that clearing erases none of the user's history; where
  // the terminal brought none, a few of the program's rows go there instead.
  void resize(int terminal_rows, int terminal_columns);
  void invalidate() { diff_.invalidate(); }

  // Appends to `out` the bytes of one frame. The `last` one leaves the
  // cursor at column 1 of the row below the last one written, moving on a
  // line from the terminal's last row when that row lies below it.
  void render(const TextScreen& screen, std::string& out, bool last = false);

  // Where the terminal's cursor stands after the last frame (0-based).
  int cursor_row() const { return cursor_row_; }
  int cursor_column() const { return cursor_col_; }
  const TerminalCaps& caps() const { return caps_; }

 private:
  void move_to(int row, int column, std::string& out);

  TerminalCaps caps_;
  ScreenDiff diff_;
  int cursor_row_ = -1;  // -1: unknown
  int cursor_col_ = -1;
  int cursor_shown_ = -1;  // -1 unknown, 0 hidden, 1 shown
  bool cleared_ = false;   // the first frame has cleared the screen
  int brought_back_ = 0;   // rows the terminal grew by since the last frame
};

}  // namespace sumcheck
