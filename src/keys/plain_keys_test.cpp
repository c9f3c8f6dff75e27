#include "keys/plain_keys.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace sumcheck {
namespace {

TEST(PlainKeys, EachByteAKeyAndEachLineEndOneEnter) {
  const Key enter{keys::kEnter, 0};
  const struct {
    const char* what;
    std::vector<std::string> reads;
    std::vector<Key> keys;
  } cases[] = {
      {"three kinds of line end",
       {"a\r\nb\nc\r\r"},
       {{'a', 0}, enter, {'b', 0}, enter, {'c', 0}, enter, enter}},
      {"CR LF split over two reads", {"x\r", "\ny"}, {{'x', 0}, enter, {'y', 0}}},
      {"LF CR is two line ends", {"\n\r"}, {enter, enter}},
      {"an escape sequence is only bytes", {"\x1b[A"}, {{27, 0}, {'[', 0}, {'A', 0}}},
      {"NUL is Ctrl-@", {std::string("\0", 1)}, {{0, scan::kCtrlAt}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    PlainKeys decoder;
    std::deque<Key> keys;
    for (const auto& r : c.reads) decoder.feed(r, keys);
    EXPECT_FALSE(decoder.pending());
    EXPECT_EQ(std::vector<Key>(keys.begin(), keys.end()), c.keys);
  }
}

}  // namespace
}  // namespace sumcheck
