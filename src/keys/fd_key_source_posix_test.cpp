#include "keys/fd_key_source_posix.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "keys/key_decoder.h"
#include "keys/plain_keys.h"
#include "os/unique_fd_posix.h"

namespace sumcheck {
namespace {

struct Pipe {
  Pipe() {
    int fds[2] = {-1, -1};
    EXPECT_EQ(::pipe(fds), 0);
    reader.reset(fds[0]);
    writer.reset(fds[1]);
  }
  void write(const std::string& s) {
    ASSERT_EQ(::write(writer.get(), s.data(), s.size()), static_cast<ssize_t>(s.size()));
  }
  void close_writer() { writer.reset(); }
  UniqueFd reader;
  UniqueFd writer;
};

std::vector<Key> drain(FdKeySource& keys) {
  std::vector<Key> out;
  for (Waited w = keys.wait(); w.what == Waited::What::Key; w = keys.wait()) out.push_back(w.key);
  return out;
}

TEST(FdKeys, PlainBytesUntilTheInputEnds) {
  Pipe p;
  FdKeySource keys(p.reader.get(), std::make_unique<PlainKeys>());
  p.write("a\r\nb\x1b[A");
  p.close_writer();
  const Key enter{keys::kEnter, 0};
  EXPECT_EQ(drain(keys), (std::vector<Key>{{'a', 0}, enter, {'b', 0}, {27, 0}, {'[', 0}, {'A', 0}}));
  // The end is kept: every wait after it ends too.
  EXPECT_EQ(keys.wait().what, Waited::What::Ended);
  EXPECT_EQ(keys.wait().what, Waited::What::Ended);
}

TEST(FdKeys, RefreshNeverWaitsAndCountsWhatAKeyboardTyped) {
  Pipe p;
  FdKeySource keys(p.reader.get(), std::make_unique<KeyDecoder>());
  EXPECT_EQ(keys.refresh(), 0u);
  p.write("xyz");
  EXPECT_EQ(keys.refresh(), 3u);
  EXPECT_EQ(keys.take(), (Key{'x', 0}));
  EXPECT_EQ(keys.refresh(), 2u);
  // Nothing there is not the end: what comes later is still read.
  p.write("w");
  EXPECT_EQ(keys.refresh(), 3u);
}

TEST(FdKeys, AnswersFromAPipeAreLeftToTheQuestions) {
  // What a script sends is answers: a poll neither counts nor takes them,
  // however long they have waited, and the next wait gets them in order.
  Pipe p, wake;
  ASSERT_EQ(::fcntl(wake.reader.get(), F_SETFL, O_NONBLOCK), 0);
  FdKeySource keys(p.reader.get(), std::make_unique<PlainKeys>(), wake.reader.get());
  p.write("y\nA\n");
  for (int poll = 0; poll < 3; ++poll) {
    EXPECT_EQ(keys.refresh(), 0u);
    EXPECT_EQ(keys.take(), std::nullopt);
  }
  wake.write("w");  // a resize is still heard while files are summed
  EXPECT_EQ(keys.refresh(), 0u);
  EXPECT_TRUE(keys.take_wake());
  p.close_writer();
  EXPECT_EQ(drain(keys), (std::vector<Key>{{'y', 0}, {keys::kEnter, 0}, {'A', 0}, {keys::kEnter, 0}}));
  EXPECT_EQ(keys.take(), std::nullopt);
}

TEST(FdKeys, TerminalBytesAreDecodedAndALoneEscTimesOut) {
  Pipe p;
  FdKeySource keys(p.reader.get(), std::make_unique<KeyDecoder>());
  p.write("\x1b[D\x7f\x1b");
  for (const Key want : {Key{0, 75}, Key{keys::kBackspace, 0}, Key{keys::kEsc, 0}}) {
    const Waited w = keys.wait();  // the Esc after about 25 ms with nothing more
    EXPECT_EQ(w.what, Waited::What::Key);
    EXPECT_EQ(w.key, want);
  }
  p.close_writer();
  EXPECT_EQ(keys.wait().what, Waited::What::Ended);
}

TEST(FdKeys, AKeyWithinTheEscWaitIsAltWithItAndOneAfterItIsAKeyOfItsOwn) {
  // The Esc and the key in two reads: within the wait (a long one here)
  // they are one key, Alt-y; once the wait is over (none here) the Esc is
  // the Esc key and the y a key of its own.
  const struct {
    const char* what;
    std::chrono::milliseconds esc_wait;
    std::vector<Key> keys;
  } cases[] = {
      {"within the wait", std::chrono::hours(1), {Key{0, 21}}},
      {"after the wait", std::chrono::milliseconds(0), {Key{keys::kEsc, 0}, Key{'y', 0}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Pipe p;
    FdKeySource keys(p.reader.get(), std::make_unique<KeyDecoder>(), -1, c.esc_wait);
    p.write("\x1b");
    keys.refresh();  // a poll while files are summed takes the Esc in
    p.write("y");
    p.close_writer();
    EXPECT_EQ(drain(keys), c.keys);
  }
}

TEST(FdKeys, AWakeEndsAWaitAndIsReportedOnceByRefresh) {
  Pipe input, wake;
  ASSERT_EQ(::fcntl(wake.reader.get(), F_SETFL, O_NONBLOCK), 0);
  FdKeySource keys(input.reader.get(), std::make_unique<PlainKeys>(), wake.reader.get());
  wake.write("ww");  // two wakes before anyone looked: one repaint
  EXPECT_EQ(keys.wait().what, Waited::What::Wake);
  input.write("k");
  const Waited w = keys.wait();
  EXPECT_EQ(w.what, Waited::What::Key);
  EXPECT_EQ(w.key, (Key{'k', 0}));
  wake.write("w");
  EXPECT_EQ(keys.refresh(), 0u);
  EXPECT_TRUE(keys.take_wake());
  EXPECT_FALSE(keys.take_wake());
  // The wake still counts once the input has ended.
  input.close_writer();
  EXPECT_EQ(keys.wait().what, Waited::What::Ended);
  wake.write("w");
  keys.refresh();
  EXPECT_TRUE(keys.take_wake());
}

}  // namespace
}  // namespace sumcheck
