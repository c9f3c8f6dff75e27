// Bytes of an input to keys, as the bytes come in pieces.
#pragma once

#include <deque>
#include <string_view>

#include "keys/keys.h"

namespace sumcheck {

class ByteDecoder {
 public:
  virtual ~ByteDecoder() = default;
  // Decodes what it can; bytes that may still become one key with the next
  // ones wait.
  virtual void feed(std::string_view bytes, std::deque<Key>& keys) = 0;
  // True while such bytes wait.
  virtual bool pending() const { return false; }
  // Nothing more came in time (or the input ended): what waits becomes keys.
  virtual void flush(std::deque<Key>& keys) { static_cast<void>(keys); }
  // True when the bytes are keys pressed on a keyboard: keys typed ahead
  // wait for whichever poll or question comes next. False for an input that
  // is not a keyboard (a pipe, a file): its bytes are answers to the
  // questions, so a key source over it gives a poll nothing (refresh counts
  // no key and reads nothing, take gives none) and only a wait reads them.
  virtual bool keyboard() const { return true; }
};

}  // namespace sumcheck
