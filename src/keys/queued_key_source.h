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

#include "keys/key_source.h"

namespace sumcheck {

class QueuedKeySource : public KeySource {
 public:
  std::size_t refresh() final;
  std::optional<Key> take() final;
  Waited wait() final;
  bool take_wake() final;
  bool look_for_wake() final;

  bool ended() const { return ended_; }

 protected:
  explicit QueuedKeySource(bool answers_only) : answers_only_(answers_only) {}

  // Reads once: what has arrived, or with `block` what comes, waiting for
  // it; keys go into keys_, ended_ is set at the end of the input and
  // wake_ on a wake. Without `input` it looks only for a wake.
  virtual void read_some(bool block, bool input) = 0;

  std::deque<Key> keys_;
  bool ended_ = false;
  bool wake_ = false;

 private:
  std::optional<Key> pop();

  bool answers_only_;
};

}  // namespace sumcheck
