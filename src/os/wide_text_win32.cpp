/*
 * Converts between a code page's bytes and UTF-16, each way in two calls: one measures the result,
 * the next fills a string of that size.
 */
#include "os/wide_text_win32.h"

#include <windows.h>

namespace sumcheck {

std::wstring widen(std::string_view text, unsigned code_page) {
  // The API fails on a length of zero, so empty text returns first.
  if (text.empty()) return {};
  const int size = static_cast<int>(text.size());
  const int n = ::MultiByteToWideChar(code_page, 0, text.data(), size, nullptr, 0);
  std::wstring out(static_cast<std::size_t>(n > 0 ? n : 0), L'\0');
  if (n > 0) ::MultiByteToWideChar(code_page, 0, text.data(), size, out.data(), n);
  return out;
}

std::string narrow(std::wstring_view text, unsigned code_page) {
  if (text.empty()) return {};
  const int size = static_cast<int>(text.size());
  const int n = ::WideCharToMultiByte(code_page, 0, text.data(), size, nullptr, 0, nullptr, nullptr);
  // When measuring fails, n is 0 and the caller gets an empty string, with no other sign.
  std::string out(static_cast<std::size_t>(n > 0 ? n : 0), '\0');
  if (n > 0) ::WideCharToMultiByte(code_page, 0, text.data(), size, out.data(), n, nullptr, nullptr);
  return out;
}

}  // namespace sumcheck
