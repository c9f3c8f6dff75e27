// The terminal's description (terminfo): the escape sequences the terminal
// display uses and the terminal's key strings.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "keys/key_decoder.h"

namespace sumcheck {

// The escape sequences of the terminal display, from the terminal's
// description (or made up by tests). A terminal may copy the screen that
// `clear` clears into its scrollback (VTE does, for the "ESC [ 2 J" in
// most descriptions' `clear`): at the start that keeps what was on the
// screen before the program, but every repaint (a resize, a resume) would
// stack another copy of the program's own screen there. So a repaint goes
// home and clears to the end of the screen (`home` or `cup`, then `ed`),
// which no terminal copies, and falls back on `clear` only where the
// terminal has no `ed`.
struct TerminalCaps {
  std::string clear;                                     // clear the screen, cursor home: the first frame
  std::string repaint;                                   // the same for a frame that draws all again (below)
  std::string civis;                                     // hide the cursor
  std::string cnorm;                                     // show the cursor as normal
  std::string sgr0;                                      // normal attribute
  std::string smkx;                                      // keypad transmit mode on
  std::string rmkx;                                      // and off
  bool last_cell_scrolls = false;                        // writing the bottom-right cell scrolls
  std::function<std::string(int row, int column)> move;  // 0-based cursor address
};

struct TerminalDescription {
  TerminalCaps caps;
  KeySequences keys;  // the terminal's own key strings (the standard forms are the decoder's)
};

// Nothing when TERM is unset or "dumb", has no description, or cannot
// address the cursor: then the program writes plain text instead.
std::optional<TerminalDescription> load_terminal_description(int fd);

// The terminal's size in rows and columns, or the fallback.
void terminal_size(int fd, int& rows, int& columns);

}  // namespace sumcheck
