#include "platform/windows/handle_io.h"

#include <algorithm>

namespace sumcheck {

bool HandleSink::write_all(std::string_view bytes) {
  while (!bytes.empty()) {
    DWORD written = 0;
    const DWORD size = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1 << 20));
    if (!::WriteFile(handle_, bytes.data(), size, &written, nullptr) || written == 0) return false;
    bytes.remove_prefix(written);
  }
  return true;
}

void HandleKeySource::read_some(bool block, bool input) {
  // Only a wait reads: a pipe has no wake to look for.
  if (!block || !input || ended_) return;
  char bytes[4096];
  DWORD n = 0;
  // A pipe whose writer is gone, the end of a file, or no input at all.
  if (!::ReadFile(handle_, bytes, sizeof bytes, &n, nullptr) || n == 0) {
    ended_ = true;
  } else {
    decoder_.feed(std::string_view(bytes, n), keys_);
  }
}

}  // namespace sumcheck
