/*
 * Splits a name in one pass into views of the caller's characters, which must outlive them.
 */
#include "files/file_access.h"

namespace sumcheck {

bool relative_components(std::string_view name, bool backslash_too, std::vector<std::string_view>& parts) {
  parts.clear();
  std::size_t start = 0;
  // Running up to size() itself closes the last component, so "a/" yields an empty one and is
  // refused.
  for (std::size_t i = 0; i <= name.size(); ++i) {
    if (i < name.size() && name[i] != '/' && !(backslash_too && name[i] == '\\')) continue;
    const std::string_view part = name.substr(start, i - start);
    if (part.empty() || part == "." || part == ".." || part.find('\0') != std::string_view::npos) {
      parts.clear();
      return false;
    }
    parts.push_back(part);
    start = i + 1;
  }
  return true;
}

}  // namespace sumcheck
