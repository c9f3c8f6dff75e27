// Keys from a file descriptor: a raw terminal's bytes decoded to PC key
// codes, or the plain bytes of an input that is not a terminal, which only
// a wait reads (the decoder says which: ByteDecoder::keyboard).
#pragma once

#include <chrono>
#include <deque>
#include <memory>

#include "keys/byte_decoder.h"
#include "keys/queued_key_source.h"

namespace sumcheck {

class FdKeySource : public QueuedKeySource {
 public:
  // How long the decoder's waiting bytes (an Esc, a sequence begun) may wait
  // for the rest: an Esc with nothing after it within this time is the Esc
  // key, with a key after it Alt with that key.
  static constexpr std::chrono::milliseconds kEscWait{25};

  // `decoder` turns the bytes into keys. `wake_fd`, when not -1, is a
  // non-blocking descriptor that is readable when the display asks to be
  // drawn again (a resize, a resume): the terminal session's wake pipe.
  FdKeySource(int fd, std::unique_ptr<ByteDecoder> decoder, int wake_fd = -1,
              std::chrono::milliseconds esc_wait = kEscWait);

 private:
  void read_some(bool block, bool input) override;
  void take_in(const char* bytes, std::size_t count);

  int fd_;
  std::unique_ptr<ByteDecoder> decoder_;
  int wake_fd_;
  long long esc_wait_ms_;
  long long pending_since_ = 0;  // when the decoder's incomplete sequence began (ms)
};

}  // namespace sumcheck
