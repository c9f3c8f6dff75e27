/*
 * Serves polls and waits from one queue that read_some fills: refresh reads without blocking,
 * while wait blocks until a key, a wake or the end of the input is there.
 */
#include "keys/queued_key_source.h"

namespace sumcheck {

std::size_t QueuedKeySource::refresh() {
  read_some(false, !answers_only_);
  return answers_only_ ? 0 : keys_.size();
}

std::optional<Key> QueuedKeySource::take() {
  return answers_only_ ? std::nullopt : pop();
}

std::optional<Key> QueuedKeySource::pop() {
  if (keys_.empty()) return std::nullopt;
  const Key k = keys_.front();
  keys_.pop_front();
  return k;
}

Waited QueuedKeySource::wait() {
  while (keys_.empty() && !ended_ && !wake_) read_some(true, true);
  // A wake goes before queued keys, and the end is told only once the queue is empty.
  if (take_wake()) return {Waited::What::Wake, {}};
  if (const std::optional<Key> key = pop()) return {Waited::What::Key, *key};
  return {Waited::What::Ended, {}};
}

bool QueuedKeySource::look_for_wake() {
  read_some(false, false);
  return take_wake();
}

bool QueuedKeySource::take_wake() {
  const bool wake = wake_;
  wake_ = false;
  return wake;
}

}  // namespace sumcheck
