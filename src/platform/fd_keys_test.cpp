/*
 * Runs FdKeySource over real pipes, with and without a decoder, so that an empty input, its end
 * and the Esc time-out come from the system itself.
 */
#include "platform/fd_keys.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace sumcheck {
namespace {

struct Pipe {
  Pipe() { EXPECT_EQ(::pipe(fds), 0); }
  ~Pipe() {
    ::close(fds[0]);
    if (fds[1] >= 0) ::close(fds[1]);
  }
  void write(const std::string& s) {
    ASSERT_EQ(::write(fds[1], s.data(), s.size()), static_cast<ssize_t>(s.size()));
  }
  void close_writer() {
    ::close(fds[1]);
    // Keeps the destructor from closing the same descriptor number a second time.
    fds[1] = -1;
  }
  int fds[2] = {-1, -1};
};

// Returns only at the end of the input, so the writer must be closed first or the last wait
// blocks.
std::vector<Key> drain(FdKeySource& keys) {
  std::vector<Key> out;
  while (auto k = keys.wait()) out.push_back(*k);
  return out;
}

TEST(FdKeys, PlainBytesWithEachLineEndOneEnter) {
  Pipe p;
  FdKeySource keys(p.fds[0], nullptr);
  p.write("a\r\nb\nc\r\r\x1b[A");
  p.close_writer();
  const Key enter{keys::kEnter, 0};
  EXPECT_EQ(drain(keys),
            (std::vector<Key>{
                {'a', 0}, enter, {'b', 0}, enter, {'c', 0}, enter, enter, {27, 0}, {'[', 0}, {'A', 0}}));
  EXPECT_TRUE(keys.ended());
}

TEST(FdKeys, RefreshNeverWaitsAndCountsWhatArrived) {
  Pipe p;
  FdKeySource keys(p.fds[0], nullptr);
  EXPECT_EQ(keys.refresh(), 0u);
  p.write("xyz");
  EXPECT_EQ(keys.refresh(), 3u);
  EXPECT_EQ(keys.take(), (Key{'x', 0}));
  EXPECT_EQ(keys.refresh(), 2u);
  EXPECT_FALSE(keys.ended());
}

TEST(FdKeys, TerminalBytesAreDecodedAndALoneEscTimesOut) {
  Pipe p;
  FdKeySource keys(p.fds[0], std::make_unique<KeyDecoder>(common_key_sequences()));
  // Three keys in one write: ESC [ D is Left (scan code 75), 0x7f is Backspace, and the final ESC
  // has to wait.
  p.write("\x1b[D\x7f\x1b");
  EXPECT_EQ(keys.wait(), (Key{0, 75}));
  EXPECT_EQ(keys.wait(), (Key{keys::kBackspace, 0}));
  EXPECT_EQ(keys.wait(), (Key{keys::kEsc, 0}));  // after about 25 ms with nothing more
  p.close_writer();
  EXPECT_EQ(keys.wait(), std::nullopt);
}

}  // namespace
}  // namespace sumcheck
