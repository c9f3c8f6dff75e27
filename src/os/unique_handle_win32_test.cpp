#include "os/unique_handle_win32.h"

#include <gtest/gtest.h>

#include <utility>

namespace sumcheck {
namespace {

// What a move leaves in its source is what these tests look at.
// NOLINTBEGIN(bugprone-use-after-move,clang-analyzer-cplusplus.Move)

bool is_open(HANDLE h) {
  DWORD flags = 0;
  return ::GetHandleInformation(h, &flags) != 0;
}

HANDLE new_event() {
  return ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
}

TEST(UniqueHandle, ClosesOnceAndAMovedFromOwnerClosesNothing) {
  UniqueHandle first(new_event());
  ASSERT_TRUE(first);
  const HANDLE h = first.get();
  {
    const UniqueHandle moved(std::move(first));
    EXPECT_FALSE(first);
    EXPECT_EQ(first.get(), nullptr);
    EXPECT_TRUE(is_open(h));
  }
  EXPECT_FALSE(is_open(h));
  // The value may be handed out again (Wine does); the owner it was moved
  // from must not close what now has it.
  const UniqueHandle next(new_event());
  first.reset();
  { const UniqueHandle gone(std::move(first)); }
  EXPECT_TRUE(is_open(next.get()));
}

TEST(UniqueHandle, ResetAndMoveAssignmentCloseTheOldHandle) {
  UniqueHandle owner(new_event());
  const HANDLE old = owner.get();
  const HANDLE next = new_event();
  owner.reset(next);
  EXPECT_FALSE(is_open(old));
  EXPECT_TRUE(is_open(next));
  UniqueHandle other(new_event());
  const HANDLE replaced = other.get();
  other = std::move(owner);
  EXPECT_FALSE(is_open(replaced));
  EXPECT_EQ(other.get(), next);
  EXPECT_TRUE(is_open(next));
  const HANDLE kept = other.release();
  other.reset();
  EXPECT_TRUE(is_open(kept));
  { const UniqueHandle again(kept); }
  EXPECT_FALSE(is_open(kept));
}

TEST(UniqueHandle, AFailedCreateFileOrCreateEventHoldsNothing) {
  // CreateFile fails with INVALID_HANDLE_VALUE, CreateEvent with null.
  EXPECT_FALSE(UniqueHandle(INVALID_HANDLE_VALUE));
  EXPECT_FALSE(UniqueHandle(nullptr));
  const UniqueHandle missing(::CreateFileW(L"C:\\no such folder\\no such file", GENERIC_READ, 0, nullptr,
                                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  EXPECT_FALSE(missing);
}

// A printer handle is no kernel object: the spooler answers for it, and
// once it is closed it answers ERROR_INVALID_HANDLE.
bool printer_is_open(HANDLE printer) {
  DWORD type = 0, size = 0;
  BYTE data[MAX_PATH * sizeof(wchar_t)] = {};
  return ::GetPrinterDataW(printer, const_cast<LPWSTR>(L"DefaultSpoolDirectory"), &type, data, sizeof data,
                           &size) != ERROR_INVALID_HANDLE;
}

TEST(UniquePrinter, ClosesThePrinterOnceAndAMoveLeavesTheSourceEmpty) {
  HANDLE server = nullptr;  // the local print server's own handle
  ASSERT_TRUE(::OpenPrinterW(nullptr, &server, nullptr));
  UniquePrinter first(server);
  ASSERT_TRUE(printer_is_open(server));
  {
    const UniquePrinter moved(std::move(first));
    EXPECT_FALSE(first);
    EXPECT_TRUE(printer_is_open(server));
  }
  EXPECT_FALSE(printer_is_open(server));
  EXPECT_FALSE(UniquePrinter(nullptr));
}

// NOLINTEND(bugprone-use-after-move,clang-analyzer-cplusplus.Move)

}  // namespace
}  // namespace sumcheck
