// What the program tells about itself without running: its usage and its
// version, each for a command line of exactly that one option.
#pragma once

#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

namespace sumcheck {

// The usage for a command-line text of "--help" (or of the platform's own
// way to ask, `help_option`, unless empty), ending in the platform's part
// of it (`platform_help`), the version line for "--version"; nothing for
// any other text, which runs the program as always.
std::optional<std::string> program_info(std::string_view command_line, std::string_view version,
                                        std::string_view platform_help, std::string_view help_option = {});

// Writes the text to `out`: 0 when it got there, else 1 after a message on
// `errors` (a full disk or a closed output is not success).
int write_program_info(const std::string& text, std::FILE* out, std::FILE* errors);

}  // namespace sumcheck
