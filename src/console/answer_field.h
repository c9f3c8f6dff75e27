// The answer field: what a question hands back from a typed line.
#pragma once

#include <string>
#include <string_view>

namespace sumcheck {

inline constexpr std::size_t kMaxLineLength = 255;

// Leading blanks skipped; a double-quoted text up to the closing quote (or
// the end); otherwise up to the first comma, trailing blanks kept.
std::string answer_field(std::string_view line);

}  // namespace sumcheck
