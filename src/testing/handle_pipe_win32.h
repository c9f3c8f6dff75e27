// A pipe for the tests of the standard handles' devices: both ends owned,
// bytes put in at the write end.
#pragma once

#include <windows.h>

#include <gtest/gtest.h>

#include <string_view>

#include "os/unique_handle_win32.h"

namespace sumcheck {

struct HandlePipe {
  UniqueHandle read;
  UniqueHandle write;
  HandlePipe() {
    HANDLE ends[2] = {nullptr, nullptr};
    EXPECT_TRUE(::CreatePipe(&ends[0], &ends[1], nullptr, 0));
    read.reset(ends[0]);
    write.reset(ends[1]);
  }
  void put(std::string_view bytes) const {
    DWORD n = 0;
    ASSERT_TRUE(::WriteFile(write.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &n, nullptr));
  }
};

}  // namespace sumcheck
