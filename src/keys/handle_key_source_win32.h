// Standard input when it is not a console: the bytes of a pipe or a file
// as keys.
#pragma once

#include <windows.h>

#include "keys/plain_keys.h"
#include "keys/queued_key_source.h"

namespace sumcheck {

// The bytes of an input that is not a console, as PlainKeys makes them:
// answers to the questions, which only a wait takes (QueuedKeySource).
class HandleKeySource : public QueuedKeySource {
 public:
  explicit HandleKeySource(HANDLE handle) : QueuedKeySource(true), handle_(handle) {}

 private:
  void read_some(bool block, bool input) override;

  HANDLE handle_;
  PlainKeys decoder_;
};

}  // namespace sumcheck
