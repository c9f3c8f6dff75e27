#include "screen/fd_sink_posix.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <string>
#include <thread>

#include "os/unique_fd_posix.h"

namespace sumcheck {
namespace {

TEST(FdSink, WritesEverythingAndFailsWhenTheReaderWentAway) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  UniqueFd reader(fds[0]);
  UniqueFd writer(fds[1]);
  FdSink sink(writer.get());
  const std::string text(3000, 'x');
  EXPECT_TRUE(sink.write_all(text));
  std::string got(4096, '\0');
  EXPECT_EQ(::read(reader.get(), got.data(), got.size()), 3000);
  EXPECT_EQ(sink.failure(), "");
  reader.reset();
  auto* old = std::signal(SIGPIPE, SIG_IGN);  // as the program does
  EXPECT_FALSE(sink.write_all("lost"));       // EPIPE, no death
  std::signal(SIGPIPE, old);
  writer.reset();
  // Kept, the first reason only, for the program to say at its end.
  EXPECT_EQ(sink.failure(), "Broken pipe");
  EXPECT_FALSE(sink.write_all("more"));  // EBADF now
  EXPECT_EQ(sink.failure(), "Broken pipe");
}

TEST(FdSink, ANonBlockingDescriptorThatIsFullIsWaitedFor) {
  // A pipe of one page, non-blocking, and a reader that comes late and
  // reads a little at a time: every byte arrives, in order.
  int fds[2];
  ASSERT_EQ(::pipe2(fds, O_NONBLOCK), 0);
  UniqueFd reader_end(fds[0]);
  UniqueFd writer(fds[1]);
  ASSERT_GT(::fcntl(writer.get(), F_SETPIPE_SZ, 4096), 0);
  std::string text;
  for (int i = 0; text.size() < 200'000; ++i) text += std::to_string(i) + "\n";
  std::string got;
  std::thread reader([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const int in = reader_end.get();
    ASSERT_EQ(::fcntl(in, F_SETFL, 0), 0);  // the reader blocks, the writer does not
    char buf[1000];
    ssize_t n;
    while ((n = ::read(in, buf, sizeof buf)) > 0) got.append(buf, static_cast<std::size_t>(n));
  });
  FdSink sink(writer.get());
  EXPECT_TRUE(sink.write_all(text));
  writer.reset();
  reader.join();
  reader_end.reset();
  EXPECT_EQ(got.size(), text.size());
  EXPECT_TRUE(got == text);
}

}  // namespace
}  // namespace sumcheck
