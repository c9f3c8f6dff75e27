// In-memory devices: a display that only counts what it was shown and a
// key queue filled by hand. For tests, tools and benchmarks.
#pragma once

#include <deque>
#include <initializer_list>
#include <string_view>

#include "console/display.h"
#include "console/key_source.h"
#include "console/text_screen.h"

namespace sumcheck {

class MemoryDisplay : public Display {
 public:
  void update(TextScreen&, Moment moment) override {
    ++updates;
    if (moment == Moment::BeforeWait) ++waits;
    if (moment == Moment::End) ended = true;
  }
  int updates = 0;
  int waits = 0;
  bool ended = false;
};

// Keys queued up front; once they are used up the input has ended unless
// more are added.
class QueueKeys : public KeySource {
 public:
  QueueKeys() = default;
  explicit QueueKeys(std::string_view typed) { type(typed); }

  // Each character one key; "\n" is Enter.
  void type(std::string_view typed) {
    for (char c : typed) {
      keys.push_back(c == '\n' ? Key{keys::kEnter, 0} : Key{static_cast<unsigned char>(c), 0});
    }
  }
  void press(Key key) { keys.push_back(key); }

  std::size_t refresh() override {
    ++refreshes;
    return keys.size();
  }
  std::optional<Key> take() override {
    if (keys.empty()) return std::nullopt;
    const Key k = keys.front();
    keys.pop_front();
    return k;
  }
  std::optional<Key> wait() override { return take(); }

  std::deque<Key> keys;
  int refreshes = 0;
};

}  // namespace sumcheck
