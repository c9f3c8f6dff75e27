/*
 * Writes bytes to a Windows handle piece by piece until none are left, and stops at the first
 * error after passing the system's words for it to fail().
 */
#include "screen/handle_sink_win32.h"

#include <algorithm>
#include <string>

namespace sumcheck {

namespace {

// The system's words for an error, without the line end they come with.
std::string system_message(DWORD error) {
  char text[512] = {};
  DWORD n = ::FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error, 0,
                             text, sizeof text, nullptr);
  while (n > 0 && (text[n - 1] == '\r' || text[n - 1] == '\n' || text[n - 1] == ' ' || text[n - 1] == '.'))
    --n;
  return n > 0 ? std::string(text, n) : "error " + std::to_string(error);
}

}  // namespace

bool HandleSink::write_all(std::string_view bytes) {
  while (!bytes.empty()) {
    DWORD written = 0;
    // WriteFile counts in a DWORD, so each call gets at most 1 MiB; 2.5 MiB takes three calls or
    // more.
    const DWORD size = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1 << 20));
    if (!::WriteFile(handle_, bytes.data(), size, &written, nullptr)) {
      fail(system_message(::GetLastError()));
      return false;
    }
    // Without this, a success that wrote nothing would repeat the same call forever.
    if (written == 0) {
      fail(system_message(ERROR_WRITE_FAULT));
      return false;
    }
    bytes.remove_prefix(written);
  }
  return true;
}

}  // namespace sumcheck
