#include "keys/handle_key_source_win32.h"

#include <gtest/gtest.h>

#include "testing/handle_pipe_win32.h"

namespace sumcheck {
namespace {

TEST(HandleKeys, APipesBytesAreAnswersThatOnlyAWaitTakes) {
  HandlePipe pipe;
  pipe.put("y\r\nA\n\r");
  HandleKeySource keys(pipe.read.get());
  // The key poll finds nothing, so the sum engine swallows no answer.
  EXPECT_EQ(keys.refresh(), 0u);
  EXPECT_EQ(keys.take(), std::nullopt);
  const Key expected[] = {{'y', 0}, {keys::kEnter, 0}, {'A', 0}, {keys::kEnter, 0}, {keys::kEnter, 0}};
  for (const Key& k : expected) {
    const Waited w = keys.wait();
    ASSERT_EQ(w.what, Waited::What::Key);
    EXPECT_EQ(w.key, k);
    EXPECT_EQ(keys.refresh(), 0u);  // even with keys read ahead
  }
  pipe.write.reset();
  EXPECT_EQ(keys.wait().what, Waited::What::Ended);
  EXPECT_EQ(keys.wait().what, Waited::What::Ended);
  EXPECT_FALSE(keys.take_wake());
}

// PowerShell 5.1's `'y' > answers.txt`: UTF-16 LE with its mark.
TEST(HandleKeys, AnAnswersFileInUtf16IsReadAsText) {
  HandlePipe pipe;
  pipe.put(std::string("\xFF\xFEy\0\r\0\n\0", 8));
  pipe.write.reset();
  HandleKeySource keys(pipe.read.get());
  for (const Key& k : {Key{'y', 0}, Key{keys::kEnter, 0}}) {
    const Waited w = keys.wait();
    ASSERT_EQ(w.what, Waited::What::Key);
    EXPECT_EQ(w.key, k);
  }
  EXPECT_EQ(keys.wait().what, Waited::What::Ended);
}

TEST(HandleKeys, NoInputAtAllHasEnded) {
  HandleKeySource keys(nullptr);
  EXPECT_EQ(keys.wait().what, Waited::What::Ended);
}

}  // namespace
}  // namespace sumcheck
