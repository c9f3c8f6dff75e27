// What the system needs of a keyboard: a queue of keys.
#pragma once

#include <cstddef>
#include <optional>

namespace sumcheck {

// One keystroke: a character code, or 0 and a scan code for an extended key
// (function keys, arrows, Home, End, Insert, Delete, PgUp, PgDn).
struct Key {
  unsigned char code = 0;
  unsigned char scan = 0;
  friend bool operator==(const Key&, const Key&) = default;
};

namespace keys {
inline constexpr unsigned char kBackspace = 8;
inline constexpr unsigned char kEnter = 13;
inline constexpr unsigned char kEsc = 27;
inline constexpr unsigned char kScanLeft = 75;
}  // namespace keys

class KeySource {
 public:
  virtual ~KeySource() = default;
  // Takes in, without waiting, every key that has arrived; returns how many
  // keys are now queued.
  virtual std::size_t refresh() = 0;
  // The oldest queued key, removed from the queue; nothing when the queue is
  // empty. Never waits and never looks for new keys.
  virtual std::optional<Key> take() = 0;
  // The oldest key, waiting for one as long as it takes; nothing once the
  // input has ended and the queue is empty.
  virtual std::optional<Key> wait() = 0;
};

}  // namespace sumcheck
