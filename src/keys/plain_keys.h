// The bytes of an input that is not a keyboard (a pipe, a file) as keys:
// each byte the key of its code, "\n", "\r" and "\r\n" each one Enter, and
// NUL the extended key Ctrl-@ (never an extended key without a scan code).
// They are answers to the questions, not keys typed ahead: a poll while
// files are summed takes none of them.
#pragma once

#include "keys/byte_decoder.h"

namespace sumcheck {

class PlainKeys : public ByteDecoder {
 public:
  void feed(std::string_view bytes, std::deque<Key>& keys) override;
  // Answers, which no poll takes.
  bool keyboard() const override { return false; }

 private:
  bool after_cr_ = false;  // a "\n" right after "\r" is no key of its own
};

}  // namespace sumcheck
