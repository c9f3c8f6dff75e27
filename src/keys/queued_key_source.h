// A key source that reads its device in pieces: the queue of keys, the end
// of the input and the wake, kept the same way on every platform. Over an
// input that is not a keyboard (a pipe, a file) the bytes are answers to
// the questions, not keys typed ahead: a poll finds none of them (refresh
// counts none and reads nothing but a wake, take gives none), and only a
// wait takes them, so a script's answers are not swallowed while files are
// summed.
#pragma once

#include <deque>
#include <optional>
#include <string_view>

#include "keys/byte_decoder.h"
#include "keys/key_source.h"

namespace sumcheck {

class QueuedKeySource : public KeySource {
 public:
  std::size_t refresh() final;
  std::optional<Key> take() final;
  Waited wait() final;
  bool take_wake() final;
  bool look_for_wake() final;

 protected:
  explicit QueuedKeySource(bool answers_only) : answers_only_(answers_only) {}

  // Reads once: what has arrived, or with `block` what comes, waiting for
  // it, and hands it in by the calls below. Without `input` it looks only
  // for a wake.
  virtual void read_some(bool block, bool input) = 0;

  // What read_some hands in: the bytes read, decoded by `decoder` (bytes
  // that may still become a key with the next ones wait in it); what the
  // decoder holds, made keys now; keys made otherwise, in the order they
  // came; the end of the input; a wake.
  void decode(ByteDecoder& decoder, std::string_view bytes) { decoder.feed(bytes, keys_); }
  void flush(ByteDecoder& decoder) { decoder.flush(keys_); }
  void add(const std::deque<Key>& keys) { keys_.insert(keys_.end(), keys.begin(), keys.end()); }
  void end_input() { ended_ = true; }
  void note_wake() { wake_ = true; }
  // True once the input has ended: there is nothing more to read.
  bool input_ended() const { return ended_; }

 private:
  std::optional<Key> pop();

  bool answers_only_;
  std::deque<Key> keys_;
  bool ended_ = false;
  bool wake_ = false;
};

}  // namespace sumcheck
