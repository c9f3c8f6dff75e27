#include "keys/handle_key_source_win32.h"

namespace sumcheck {

namespace {

// The character's one byte in the console's input code page (the system's
// OEM code page without a console), or none.
std::optional<unsigned char> in_code_page(char16_t c) {
  UINT code_page = ::GetConsoleCP();
  if (code_page == 0) code_page = CP_OEMCP;
  const auto wide = static_cast<wchar_t>(c);
  char bytes[4];
  BOOL defaulted = FALSE;
  const int n = ::WideCharToMultiByte(code_page, WC_NO_BEST_FIT_CHARS, &wide, 1, bytes, sizeof bytes, nullptr,
                                      &defaulted);
  if (n != 1 || defaulted) return std::nullopt;
  return static_cast<unsigned char>(bytes[0]);
}

}  // namespace

HandleKeySource::HandleKeySource(HANDLE handle)
    : QueuedKeySource(true), handle_(handle), decoder_(in_code_page) {}

void HandleKeySource::read_some(bool block, bool input) {
  // Only a wait reads: a pipe has no wake to look for.
  if (!block || !input || input_ended()) return;
  char bytes[4096];
  DWORD n = 0;
  // A pipe whose writer is gone, the end of a file, or no input at all.
  if (!::ReadFile(handle_, bytes, sizeof bytes, &n, nullptr) || n == 0) {
    end_input();
    flush(decoder_);
  } else {
    decode(decoder_, std::string_view(bytes, n));
  }
}

}  // namespace sumcheck
