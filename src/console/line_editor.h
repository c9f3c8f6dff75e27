// The line editor of a question (Console::ask_line): the longest line it
// takes, and the answer field it hands back from the typed line.
#pragma once

#include <string>
#include <string_view>

namespace sumcheck {

inline constexpr std::size_t kMaxLineLength = 255;

// Leading blanks skipped; a double-quoted text up to the closing quote (or
// the end); otherwise up to the first comma, trailing blanks kept.
std::string answer_field(std::string_view line);

}  // namespace sumcheck
