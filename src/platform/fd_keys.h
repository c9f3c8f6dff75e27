// Keys from a file descriptor: a raw terminal decoded to PC key codes, or
// the plain bytes of standard input ("\n", "\r" and "\r\n" each one Enter).
#pragma once

#include <deque>
#include <functional>
#include <memory>

#include "console/key_source.h"
#include "platform/key_decoder.h"

namespace sumcheck {

class FdKeySource : public KeySource {
 public:
  // With a decoder the bytes are a terminal's; without one, plain bytes.
  // `on_wake` runs when the terminal session's wake descriptor (a resize)
  // interrupts a wait.
  FdKeySource(int fd, std::unique_ptr<KeyDecoder> decoder, std::function<void()> on_wake = {});

  std::size_t refresh() override;
  std::optional<Key> take() override;
  std::optional<Key> wait() override;

  bool ended() const { return ended_; }

 private:
  // Reads once: what waits, or (blocking) what comes; sets ended_ at the end.
  void read_some(bool block);
  void take_in(const char* bytes, std::size_t count);

  int fd_;
  std::unique_ptr<KeyDecoder> decoder_;
  std::function<void()> on_wake_;
  std::deque<Key> queue_;
  bool ended_ = false;
  bool after_cr_ = false;        // plain bytes: a "\n" right after "\r" is no key
  long long pending_since_ = 0;  // when the decoder's incomplete sequence began (ms)
};

}  // namespace sumcheck
