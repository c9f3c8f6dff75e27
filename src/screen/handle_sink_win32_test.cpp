#include "screen/handle_sink_win32.h"

#include <gtest/gtest.h>

#include "testing/handle_pipe_win32.h"

namespace sumcheck {
namespace {

TEST(HandleSink, WritesEveryByteAndFailsOnceTheReaderIsGone) {
  HandlePipe pipe;
  HandleSink sink(pipe.write.get());
  EXPECT_TRUE(sink.write_all("All files passed \n"));
  char buffer[64] = {};
  DWORD n = 0;
  ASSERT_TRUE(::ReadFile(pipe.read.get(), buffer, sizeof buffer, &n, nullptr));
  EXPECT_EQ(std::string_view(buffer, n), "All files passed \n");
  EXPECT_EQ(sink.failure(), "");
  pipe.read.reset();
  EXPECT_FALSE(sink.write_all("more"));
  // Kept, for the program to say at its end why its output was lost.
  EXPECT_NE(sink.failure(), "");
  const std::string first = sink.failure();
  EXPECT_FALSE(sink.write_all("still more"));
  EXPECT_EQ(sink.failure(), first);
}

TEST(HandleSink, NoHandleAtAllLosesEverything) {
  HandleSink sink(nullptr);  // standard output was closed
  EXPECT_FALSE(sink.write_all("All files passed \n"));
  EXPECT_NE(sink.failure(), "");
}

}  // namespace
}  // namespace sumcheck
