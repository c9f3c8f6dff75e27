// Standard input and output when they are not a console: bytes out to a
// pipe or a file, and the bytes of a pipe or a file as keys.
#pragma once

#include <windows.h>

#include <deque>

#include "platform/output_sink.h"
#include "platform/plain_keys.h"
#include "ports/key_source.h"

namespace sumcheck {

class HandleSink : public OutputSink {
 public:
  explicit HandleSink(HANDLE handle) : handle_(handle) {}
  // False once a write fails (the reader went away, the device is gone).
  bool write_all(std::string_view bytes) override;

 private:
  HANDLE handle_;
};

// The bytes of an input that is not a console, as PlainKeys makes them.
// They are answers to the questions, not keys typed ahead: only a wait
// takes them, and the key poll finds none (a script's answers are not
// swallowed while files are summed).
class HandleKeySource : public KeySource {
 public:
  explicit HandleKeySource(HANDLE handle) : handle_(handle) {}

  std::size_t refresh() override { return 0; }
  std::optional<Key> take() override { return std::nullopt; }
  Waited wait() override;
  bool take_woken() override { return false; }

 private:
  HANDLE handle_;
  PlainKeys decoder_;
  std::deque<Key> queue_;
  bool ended_ = false;
};

}  // namespace sumcheck
