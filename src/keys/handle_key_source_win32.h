// Standard input when it is not a console: the bytes of a pipe or a file
// as keys.
#pragma once

#include <windows.h>

#include "keys/plain_keys.h"
#include "keys/queued_key_source.h"

namespace sumcheck {

// The bytes of an input that is not a console, as PlainKeys makes them:
// answers to the questions, which only a wait takes (QueuedKeySource). A
// file that starts with a byte order mark is read as the text it marks
// (PowerShell 5.1 writes UTF-16 LE with one), a character beyond ASCII
// taking its code in the console's input code page, as a key does.
class HandleKeySource : public QueuedKeySource {
 public:
  explicit HandleKeySource(HANDLE handle);

 private:
  void read_some(bool block, bool input) override;

  HANDLE handle_;
  PlainKeys decoder_;
};

}  // namespace sumcheck
