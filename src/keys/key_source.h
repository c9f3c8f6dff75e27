// What the system needs of a keyboard: a queue of keys, and word when the
// device that shows the screen asks to be drawn again.
#pragma once

#include <cstddef>
#include <optional>

#include "keys/keys.h"

namespace sumcheck {

// What a wait for a key brought.
struct Waited {
  enum class What {
    Key,    // `key` is the oldest key, taken from the queue
    Wake,   // the display was resized or the program resumed: draw it again
    Ended,  // the input has ended and the queue is empty
  };
  What what = What::Ended;
  Key key{};
};

class KeySource {
 public:
  virtual ~KeySource() = default;
  // Takes in, without waiting, every key that has arrived (and notes a wake,
  // which take_wake reports); returns how many keys are now queued.
  virtual std::size_t refresh() = 0;
  // The oldest queued key, removed from the queue; nothing when the queue is
  // empty. Never waits and never looks for new keys.
  virtual std::optional<Key> take() = 0;
  // The oldest key, waiting for one as long as it takes, unless a wake or
  // the end of the input comes first.
  virtual Waited wait() = 0;
  // True once for each wake that refresh noticed.
  virtual bool take_wake() = 0;
  // Looks, without waiting, for a wake alone: a key that has arrived is
  // left where it is. True once for each wake.
  virtual bool look_for_wake() = 0;
};

}  // namespace sumcheck
