// Standard input and output when they are not a console: bytes out to a
// pipe or a file, and the bytes of a pipe or a file as keys.
#pragma once

#include <windows.h>

#include <deque>

#include "platform/output_sink.h"
#include "platform/plain_keys.h"
#include "platform/queued_keys.h"

namespace sumcheck {

class HandleSink : public OutputSink {
 public:
  explicit HandleSink(HANDLE handle) : handle_(handle) {}
  // False once a write fails (the reader went away, the device is gone).
  bool write_all(std::string_view bytes) override;

 private:
  HANDLE handle_;
};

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
