// The terminal's description (terminfo): escape sequences and key strings.
#pragma once

#include <optional>

#include "platform/frame_renderer.h"
#include "platform/key_decoder.h"

namespace sumcheck {

struct TerminalDescription {
  TerminalCaps caps;
  KeySequences keys;  // the terminal's own key strings, then the common forms
};

// Nothing when TERM is unset or "dumb", has no description, or cannot
// address the cursor: then the program writes plain text instead.
std::optional<TerminalDescription> load_terminal_description(int fd);

// The terminal's size in rows and columns, or the fallback.
void terminal_size(int fd, int& rows, int& columns);

}  // namespace sumcheck
