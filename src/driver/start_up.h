// Start-up and mode selection.
#pragma once

#include <string>
#include <string_view>

#include "driver/program_context.h"

namespace sumcheck {

// The command-line text: the arguments after the program name joined by
// single blanks, leading blanks removed; everything else kept byte for byte.
std::string command_line_text(int argc, const char* const* argv);

// The calculation mode exactly when the text equals the access word.
RunMode select_mode(std::string_view command_line, std::string_view access_word);

// Clears the screen, fills the manifest, selects the mode and runs it. Never
// returns: every path ends through end_program (ProgramEnd).
[[noreturn]] void run_program(ProgramContext& context, std::string_view command_line,
                              std::string_view access_word);

}  // namespace sumcheck
