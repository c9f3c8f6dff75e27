/*
 * Narrows a view of the typed line and copies out only the answer.
 */
#include "console/answer_field.h"

namespace sumcheck {

std::string answer_field(std::string_view line) {
  const auto start = line.find_first_not_of(' ');
  if (start == std::string_view::npos) return {};
  line.remove_prefix(start);
  if (line.front() == '"') {
    line.remove_prefix(1);
    // With no closing quote, find gives npos and substr takes the rest.
    return std::string(line.substr(0, line.find('"')));
  }
  return std::string(line.substr(0, line.find(',')));
}

}  // namespace sumcheck
