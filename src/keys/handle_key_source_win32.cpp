#include "keys/handle_key_source_win32.h"

namespace sumcheck {

void HandleKeySource::read_some(bool block, bool input) {
  // Only a wait reads: a pipe has no wake to look for.
  if (!block || !input || input_ended()) return;
  char bytes[4096];
  DWORD n = 0;
  // A pipe whose writer is gone, the end of a file, or no input at all.
  if (!::ReadFile(handle_, bytes, sizeof bytes, &n, nullptr) || n == 0) {
    end_input();
  } else {
    decode(decoder_, std::string_view(bytes, n));
  }
}

}  // namespace sumcheck
