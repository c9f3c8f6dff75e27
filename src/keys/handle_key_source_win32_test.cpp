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

TEST(HandleKeys, NoInputAtAllHasEnded) {
  HandleKeySource keys(nullptr);
  EXPECT_EQ(keys.wait().what, Waited::What::Ended);
}

}  // namespace
}  // namespace sumcheck
