// Terminal bytes to keys: whatever arrives, in whatever pieces, the decoder
// neither crashes nor keeps bytes for ever, and every key is a key.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <set>
#include <string_view>

#include "platform/posix/key_decoder.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace sumcheck;
  static const std::set<unsigned char> scans = {3,   59, 60, 61, 62, 63, 64, 65, 66, 67, 68, 133,
                                                134, 71, 72, 73, 75, 77, 79, 80, 81, 82, 83};
  if (size == 0) return 0;
  KeyDecoder decoder(common_key_sequences());
  std::deque<Key> keys;
  // The first byte cuts the rest into reads of 1 to 8 bytes.
  const std::size_t piece = 1 + data[0] % 8;
  const auto* bytes = reinterpret_cast<const char*>(data + 1);
  for (std::size_t at = 0; at < size - 1; at += piece) {
    decoder.feed(std::string_view(bytes + at, std::min(piece, size - 1 - at)), keys);
    for (const Key& k : keys) {
      if (k.code == 0 && scans.count(k.scan) == 0) std::abort();  // an extended key we never make
      if (k.code != 0 && k.scan != 0) std::abort();
      if (k.code == 127 || k.code == 10) std::abort();  // always Backspace 8 and Enter 13
    }
    keys.clear();
  }
  decoder.flush(keys);
  if (decoder.pending()) std::abort();
  return 0;
}
