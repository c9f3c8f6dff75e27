// Terminal bytes to keys: characters as they are, Backspace and Enter in
// their PC codes, escape sequences to extended keys (0 and a scan code).
#pragma once

#include <deque>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/byte_decoder.h"
#include "ports/keys.h"

namespace sumcheck {

using KeySequences = std::vector<std::pair<std::string, Key>>;

// The common CSI and SS3 forms of the extended keys.
KeySequences common_key_sequences();

class KeyDecoder : public ByteDecoder {
 public:
  // `sequences`: escape sequences and their keys, for example those of the
  // terminal's description followed by common_key_sequences().
  explicit KeyDecoder(KeySequences sequences);

  // Decodes what it can; an incomplete escape sequence waits for more bytes.
  void feed(std::string_view bytes, std::deque<Key>& keys) override;
  // True while bytes wait that may still become an escape sequence.
  bool pending() const override { return !pending_.empty(); }
  // No more bytes came in time: a lone Esc is the Esc key.
  void flush(std::deque<Key>& keys) override;

 private:
  // Decodes the front of pending_; false when it needs more bytes.
  bool decode_one(std::deque<Key>& keys, bool final);

  KeySequences sequences_;
  std::string pending_;
};

}  // namespace sumcheck
