/*
 * Checks over a pipe that a write arrives whole and that a write after the read end is closed
 * reports failure.
 */
#include "platform/posix/fd_sink.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>
#include <string>

namespace sumcheck {
namespace {

TEST(FdSink, WritesEverythingAndFailsWhenTheReaderWentAway) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  FdSink sink(fds[1]);
  // Small enough for the pipe's buffer, so the write returns although nobody is reading yet.
  const std::string text(3000, 'x');
  EXPECT_TRUE(sink.write_all(text));
  std::string got(4096, '\0');
  EXPECT_EQ(::read(fds[0], got.data(), got.size()), 3000);
  ::close(fds[0]);
  auto* old = std::signal(SIGPIPE, SIG_IGN);  // as the program does
  EXPECT_FALSE(sink.write_all("lost"));       // EPIPE, no death
  std::signal(SIGPIPE, old);
  ::close(fds[1]);
}

}  // namespace
}  // namespace sumcheck
