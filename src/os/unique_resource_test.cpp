#include "os/unique_resource.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace sumcheck {
namespace {

// What a move leaves in its source is what these tests look at.
// NOLINTBEGIN(bugprone-use-after-move,clang-analyzer-cplusplus.Move)

// Values 1, 2, 3... stand for what the system hands out; 0 is none. Every
// close is written down, so a value closed twice, or never, shows.
std::vector<int> closed;

struct FakeTraits {
  using Value = int;
  static int none() noexcept { return 0; }
  static bool is_none(int v) noexcept { return v == 0; }
  static void close(int v) noexcept { closed.push_back(v); }
};

using Owner = UniqueResource<FakeTraits>;

class UniqueResourceTest : public ::testing::Test {
 protected:
  void SetUp() override { closed.clear(); }
};

TEST_F(UniqueResourceTest, ClosesWhatItHoldsOnceAndNothingWhenEmpty) {
  {
    const Owner empty;
    EXPECT_FALSE(empty);
    const Owner held(1);
    EXPECT_TRUE(held);
    EXPECT_EQ(held.get(), 1);
  }
  EXPECT_EQ(closed, std::vector<int>{1});
}

TEST_F(UniqueResourceTest, AMoveLeavesTheSourceEmptyAndTheValueClosedOnce) {
  {
    Owner first(1);
    Owner second(std::move(first));
    EXPECT_FALSE(first);
    EXPECT_EQ(first.get(), 0);
    EXPECT_EQ(second.get(), 1);
    Owner third(2);
    third = std::move(second);  // the 2 it held is closed now
    EXPECT_EQ(closed, std::vector<int>{2});
    EXPECT_FALSE(second);
    EXPECT_EQ(third.get(), 1);
    Owner& same = third;
    third = std::move(same);  // a move onto itself keeps the value, open
    EXPECT_EQ(third.get(), 1);
    EXPECT_EQ(closed, std::vector<int>{2});
  }
  EXPECT_EQ(closed, (std::vector<int>{2, 1}));
}

TEST_F(UniqueResourceTest, ResetClosesTheOldValueAndReleaseClosesNothing) {
  const struct {
    const char* what;
    int held;
    int reset_to;
    std::vector<int> closed_by_reset;
  } cases[] = {
      {"another value", 1, 2, {1}},
      {"to none", 1, 0, {1}},
      {"the value it holds", 1, 1, {}},
      {"from none", 0, 2, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    closed.clear();
    {
      Owner owner(c.held);
      owner.reset(c.reset_to);
      EXPECT_EQ(closed, c.closed_by_reset);
      EXPECT_EQ(owner.get(), c.reset_to);
      closed.clear();
    }
    EXPECT_EQ(closed, c.reset_to == 0 ? std::vector<int>{} : std::vector<int>{c.reset_to});
  }
  closed.clear();
  {
    Owner owner(3);
    EXPECT_EQ(owner.release(), 3);
    EXPECT_FALSE(owner);
  }
  EXPECT_TRUE(closed.empty());
}

// NOLINTEND(bugprone-use-after-move,clang-analyzer-cplusplus.Move)

}  // namespace
}  // namespace sumcheck
