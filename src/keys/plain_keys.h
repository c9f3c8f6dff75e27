// The bytes of an input that is not a keyboard (a pipe, a file) as keys:
// each byte the key of its code, "\n", "\r" and "\r\n" each one Enter, and
// NUL the extended key Ctrl-@ (never an extended key without a scan code).
// They are answers to the questions, not keys typed ahead: a poll while
// files are summed takes none of them.
#pragma once

#include <optional>
#include <string>

#include "keys/byte_decoder.h"

namespace sumcheck {

class PlainKeys : public ByteDecoder {
 public:
  // A character beyond ASCII as the code of a key, or none.
  using Narrow = std::optional<unsigned char> (*)(char16_t);

  // Bytes as they are.
  PlainKeys() = default;
  // Text as Windows' own tools write it: an input that starts with a byte
  // order mark is the text the mark names. UTF-8's mark is skipped and its
  // bytes stay as they are; UTF-16's (little or big endian) makes every two
  // bytes one character: ASCII as it is, any other through `narrow`, and a
  // character of two halves (beyond the Basic Multilingual Plane) none.
  explicit PlainKeys(Narrow narrow) : narrow_(narrow), start_(narrow != nullptr) {}

  void feed(std::string_view bytes, std::deque<Key>& keys) override;
  // True while the input's first bytes may still be a byte order mark.
  bool pending() const override { return start_ && !head_.empty(); }
  // The input ended (or nothing more came): first bytes that were only part
  // of a mark are keys after all.
  void flush(std::deque<Key>& keys) override;
  // Answers, which no poll takes.
  bool keyboard() const override { return false; }

 private:
  enum class Text { Bytes, Utf16Le, Utf16Be };
  void feed_text(std::string_view bytes, std::deque<Key>& keys);
  void key_of_byte(unsigned char b, std::deque<Key>& keys);

  Narrow narrow_ = nullptr;
  bool start_ = false;  // the mark is still to be looked for
  std::string head_;    // the first bytes while they may be a mark
  Text text_ = Text::Bytes;
  std::optional<unsigned char> half_;  // the first byte of a UTF-16 unit
  bool after_cr_ = false;              // a "\n" right after "\r" is no key of its own
};

}  // namespace sumcheck
