// Terminal bytes to keys: characters as they are, Backspace and Enter in
// their PC codes, and every escape sequence read whole: one that stands
// for a key becomes the code the PC keyboard gives for that key (an
// extended key, or a character of the numeric keypad), and one that stands
// for none (a terminal's report, a mouse event, a string) is dropped. An
// Esc that comes with a key after it, as terminals send Alt with that key,
// is Alt with it: the PC keyboard's Alt code, also read whole.
#pragma once

#include <cstddef>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "keys/byte_decoder.h"
#include "keys/keys.h"

namespace sumcheck {

using KeySequences = std::vector<std::pair<std::string, Key>>;

class KeyDecoder : public ByteDecoder {
 public:
  // The longest escape sequence, from its Esc to its last byte. Bytes that
  // run on past it without ending the sequence are no sequence: they are
  // dropped, and the bytes after them decoded afresh.
  static constexpr std::size_t kLongestSequence = 256;

  // `own`: key strings of the terminal's description that start with Esc;
  // they are looked up before the standard forms. Others are ignored.
  explicit KeyDecoder(KeySequences own = {});

  // Decodes what it can; an incomplete escape sequence waits for more bytes.
  void feed(std::string_view bytes, std::deque<Key>& keys) override;
  // True while bytes wait that may still become an escape sequence.
  bool pending() const override { return !pending_.empty(); }
  // No more bytes came in time: an Esc that began them is the Esc key, or,
  // with a byte after it, Alt with that byte's key; the bytes after those
  // are decoded on their own.
  void flush(std::deque<Key>& keys) override;

 private:
  // One key's bytes at the front of the waiting ones, and its key (none
  // for bytes that are dropped).
  struct Step {
    std::size_t length;
    std::optional<Key> key;
  };
  // The step at the front of `front` (at most the longest sequence's
  // bytes; `full` when it holds that many); nothing while more bytes may
  // change it, unless `final`. `after_esc`: an Esc came just before.
  std::optional<Step> next_key(std::string_view front, bool full, bool final, bool after_esc = false) const;
  // Decodes the front of pending_; false when it needs more bytes.
  bool decode_one(std::deque<Key>& keys, bool final);
  // The key of a whole escape sequence, if it stands for one.
  std::optional<Key> key_of(std::string_view sequence) const;

  KeySequences own_;
  std::string pending_;
};

// The key that a whole escape sequence in one of the standard forms stands
// for: CSI and SS3 with or without a modifier parameter, rxvt's "$", "^"
// and "@" forms, the Linux console's "ESC [ [" function keys and the
// numeric keypad in application mode. Nothing for any other sequence.
std::optional<Key> standard_key(std::string_view sequence);

}  // namespace sumcheck
