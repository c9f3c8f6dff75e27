#include "keys/plain_keys.h"

namespace sumcheck {

void PlainKeys::feed(std::string_view bytes, std::deque<Key>& keys) {
  for (const char c : bytes) {
    const auto b = static_cast<unsigned char>(c);
    if (b == '\n' && after_cr_) {
      after_cr_ = false;
      continue;
    }
    after_cr_ = b == '\r';
    if (b == '\n' || b == '\r') {
      keys.push_back(Key{keys::kEnter, 0});
    } else {
      keys.push_back(b == 0 ? Key{0, scan::kCtrlAt} : Key{b, 0});
    }
  }
}

}  // namespace sumcheck
