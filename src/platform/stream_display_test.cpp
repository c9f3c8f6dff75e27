/*
 * Runs a StreamDisplay against a pipe, with a TextScreen supplying the rows, and checks the exact
 * bytes written and that a closed read end is survived.
 */
#include "platform/stream_display.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>
#include <string>

#include "console/text_screen.h"

namespace sumcheck {
namespace {

// Reads until end of file, which a pipe reports only once its write end is closed: close that
// first or this blocks.
std::string read_all(int fd) {
  std::string out;
  char buf[4096];
  ssize_t n;
  while ((n = ::read(fd, buf, sizeof buf)) > 0) out.append(buf, static_cast<std::size_t>(n));
  return out;
}

TEST(StreamDisplay, RowsOnceWithNewlinesPromptsBeforeWaits) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  TextScreen s;
  StreamDisplay d(fds[1], s);
  s.put_item("Processing Sumchecks now");
  s.end_line();
  // Both texts start at column 1 of the same row, so the second replaces the first and only "done
  // 60  " is expected.
  for (const char* p : {"done 30  ", "done 60  "}) {
    ASSERT_TRUE(s.set_position(std::nullopt, 1));
    s.put_item(p);
    d.update(s, Moment::Busy);
  }
  s.end_line();
  s.clear_screen();  // writes nothing
  s.put_text("Question? ");
  d.update(s, Moment::BeforeWait);
  s.put_text("y");
  s.end_line();
  s.put_text("Error 57  at pgm-ctr: 330 ");
  // The last row is still open, so no newline follows it.
  d.update(s, Moment::End);
  ::close(fds[1]);
  EXPECT_EQ(read_all(fds[0]), "Processing Sumchecks now\ndone 60  \nQuestion? y\nError 57  at pgm-ctr: 330 ");
  ::close(fds[0]);
}

TEST(StreamDisplay, AReaderThatWentAwayIsNoFailure) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  ::close(fds[0]);
  // By default SIGPIPE would kill the test process before the write could return EPIPE.
  auto* old = std::signal(SIGPIPE, SIG_IGN);  // as the program does
  TextScreen s;
  StreamDisplay d(fds[1], s);
  s.put_item("lost");
  s.end_line();
  d.update(s, Moment::End);  // EPIPE: the output is dropped
  s.put_item("more");
  s.end_line();
  d.update(s, Moment::End);
  std::signal(SIGPIPE, old);
  ::close(fds[1]);
}

}  // namespace
}  // namespace sumcheck
