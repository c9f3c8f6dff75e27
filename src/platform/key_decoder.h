// Terminal bytes to keys: characters as they are, Backspace and Enter in
// their PC codes, escape sequences to extended keys (0 and a scan code).
#pragma once

#include <deque>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "console/key_source.h"

namespace sumcheck {

namespace scan {
inline constexpr unsigned char kCtrlAt = 3;  // NUL: Ctrl-@ (Ctrl-2, Ctrl-Space)
inline constexpr unsigned char kF1 = 59;     // F1-F10 are 59-68
inline constexpr unsigned char kF11 = 133;
inline constexpr unsigned char kF12 = 134;
inline constexpr unsigned char kHome = 71;
inline constexpr unsigned char kUp = 72;
inline constexpr unsigned char kPgUp = 73;
inline constexpr unsigned char kLeft = 75;
inline constexpr unsigned char kRight = 77;
inline constexpr unsigned char kEnd = 79;
inline constexpr unsigned char kDown = 80;
inline constexpr unsigned char kPgDn = 81;
inline constexpr unsigned char kIns = 82;
inline constexpr unsigned char kDel = 83;
}  // namespace scan

using KeySequences = std::vector<std::pair<std::string, Key>>;

// The common CSI and SS3 forms of the extended keys.
KeySequences common_key_sequences();

class KeyDecoder {
 public:
  // `sequences`: escape sequences and their keys, for example those of the
  // terminal's description followed by common_key_sequences().
  explicit KeyDecoder(KeySequences sequences);

  // Decodes what it can; an incomplete escape sequence waits for more bytes.
  void feed(std::string_view bytes, std::deque<Key>& keys);
  // True while bytes wait that may still become an escape sequence.
  bool pending() const { return !pending_.empty(); }
  // No more bytes came in time: a lone Esc is the Esc key.
  void flush(std::deque<Key>& keys);

 private:
  // Decodes the front of pending_; false when it needs more bytes.
  bool decode_one(std::deque<Key>& keys, bool final);

  KeySequences sequences_;
  std::string pending_;
};

}  // namespace sumcheck
