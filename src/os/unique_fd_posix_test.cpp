#include "os/unique_fd_posix.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace sumcheck {
namespace {

// What a move leaves in its source is what these tests look at.
// NOLINTBEGIN(bugprone-use-after-move,clang-analyzer-cplusplus.Move)

bool is_open(int fd) {
  return ::fcntl(fd, F_GETFD) != -1 || errno != EBADF;
}

int open_null() {
  return ::open("/dev/null", O_RDONLY | O_CLOEXEC);
}

TEST(UniqueFd, ClosesOnceAndAMovedFromOwnerClosesNothing) {
  UniqueFd first(open_null());
  ASSERT_TRUE(first);
  const int fd = first.get();
  {
    const UniqueFd moved(std::move(first));
    EXPECT_FALSE(first);
    EXPECT_EQ(first.get(), -1);
    EXPECT_TRUE(is_open(fd));
  }
  EXPECT_FALSE(is_open(fd));
  // The number is handed out again (the lowest free); the owner it was
  // moved from must not close what now has it.
  const UniqueFd reused(open_null());
  ASSERT_EQ(reused.get(), fd);
  first.reset();
  { const UniqueFd gone(std::move(first)); }
  EXPECT_TRUE(is_open(fd));
}

TEST(UniqueFd, ResetAndMoveAssignmentCloseTheOldDescriptor) {
  UniqueFd owner(open_null());
  const int old = owner.get();
  const int next = open_null();
  owner.reset(next);
  EXPECT_FALSE(is_open(old));
  EXPECT_TRUE(is_open(next));
  UniqueFd other(open_null());
  const int replaced = other.get();
  other = std::move(owner);
  EXPECT_FALSE(is_open(replaced));
  EXPECT_EQ(other.get(), next);
  EXPECT_TRUE(is_open(next));
  const int kept = other.release();
  other.reset();
  EXPECT_TRUE(is_open(kept));
  { const UniqueFd again(kept); }
  EXPECT_FALSE(is_open(kept));
}

TEST(UniqueDir, ClosesTheListingAndItsDescriptor) {
  DIR* dir = ::opendir(".");
  ASSERT_NE(dir, nullptr);
  const int fd = ::dirfd(dir);
  {
    const UniqueDir owner(dir);
    EXPECT_TRUE(owner);
    EXPECT_TRUE(is_open(fd));
  }
  EXPECT_FALSE(is_open(fd));
  EXPECT_FALSE(UniqueDir(nullptr));
}

// NOLINTEND(bugprone-use-after-move,clang-analyzer-cplusplus.Move)

}  // namespace
}  // namespace sumcheck
