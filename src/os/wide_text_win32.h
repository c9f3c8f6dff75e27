// Text between the program's bytes and the wide characters of the Windows
// API: file names in the ANSI code page (as the command line comes), the
// printer setting in UTF-8 while its form is judged.
#pragma once

#include <string>
#include <string_view>

namespace sumcheck {

std::wstring widen(std::string_view text, unsigned code_page);
std::string narrow(std::wstring_view text, unsigned code_page);

}  // namespace sumcheck
