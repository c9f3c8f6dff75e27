/*
 * Runs the byte sink and the byte key source over real anonymous pipes, with no console needed.
 * The object under test uses one end and the test works the other; closing the test's end plays
 * the writer or reader that has gone. Null handles cover a standard stream that is not there at
 * all.
 */
#include "platform/windows/handle_io.h"

#include <gtest/gtest.h>

#include "platform/windows/unique_handle.h"

namespace sumcheck {
namespace {

struct Pipe {
  UniqueHandle read;
  UniqueHandle write;
  Pipe() {
    HANDLE ends[2] = {nullptr, nullptr};
    EXPECT_TRUE(::CreatePipe(&ends[0], &ends[1], nullptr, 0));
    read.reset(ends[0]);
    write.reset(ends[1]);
  }
  // The tests write before anything reads, on one thread, so the bytes must fit the pipe's buffer
  // or this would block.
  void put(std::string_view bytes) const {
    DWORD n = 0;
    ASSERT_TRUE(::WriteFile(write.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &n, nullptr));
  }
};

TEST(HandleKeys, APipesBytesAreAnswersThatOnlyAWaitTakes) {
  Pipe pipe;
  pipe.put("y\r\nA\n\r");
  HandleKeySource keys(pipe.read.get());
  // The key poll finds nothing, so the sum engine swallows no answer.
  EXPECT_EQ(keys.refresh(), 0u);
  EXPECT_EQ(keys.take(), std::nullopt);
  // Six bytes make five keys: CR LF is one Enter, but LF CR is two.
  const Key expected[] = {{'y', 0}, {keys::kEnter, 0}, {'A', 0}, {keys::kEnter, 0}, {keys::kEnter, 0}};
  for (const Key& k : expected) {
    const Waited w = keys.wait();
    ASSERT_EQ(w.what, Waited::What::Key);
    EXPECT_EQ(w.key, k);
    EXPECT_EQ(keys.refresh(), 0u);  // even with keys read ahead
  }
  // With the only write end closed, a read of the drained pipe fails at once; left open, the wait
  // would block.
  pipe.write.reset();
  EXPECT_EQ(keys.wait().what, Waited::What::Ended);
  EXPECT_EQ(keys.wait().what, Waited::What::Ended);
  EXPECT_FALSE(keys.take_woken());
}

TEST(HandleKeys, NoInputAtAllHasEnded) {
  HandleKeySource keys(nullptr);
  EXPECT_EQ(keys.wait().what, Waited::What::Ended);
}

TEST(HandleSink, WritesEveryByteAndFailsOnceTheReaderIsGone) {
  Pipe pipe;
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
  // A copy, so that a later change of the stored reason would show.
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
