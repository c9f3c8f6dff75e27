// Keys from a Windows console: its key records turned into the PC codes of
// the key vocabulary, straight from their virtual key, scan code and
// character, with Shift, Ctrl and Alt as the PC keyboard has them. A
// window size record is a wake: the display is drawn again.
#pragma once

#include <windows.h>

#include <deque>

#include "keys/queued_key_source.h"

namespace sumcheck {

// Appends the keys that `record` stands for (its repeat count of them):
// none for a key going up, a modifier or lock key alone, or a key that has
// no code. Characters beyond ASCII take their code in `code_page` (the
// console's input code page), or are dropped where it has none.
void keys_from_record(const KEY_EVENT_RECORD& record, unsigned code_page, std::deque<Key>& keys);

class ConsoleKeySource : public QueuedKeySource {
 public:
  explicit ConsoleKeySource(HANDLE in);

 private:
  // Takes every record that waits; with `block`, first waits for one. A
  // console's keys are a keyboard's: there is always input to read.
  // Without `input` (a look for a wake while the program waits on a
  // printer) the keys typed meanwhile are taken and dropped, as those typed
  // while files are summed are: a console cannot leave them where they are
  // without leaving them to the shell once the program has ended.
  void read_some(bool block, bool input) override;

  HANDLE in_;
  unsigned code_page_;
};

}  // namespace sumcheck
