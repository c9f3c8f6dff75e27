/*
 * Drives DevicePrinterPort against real Windows paths and checks the error number a failed byte
 * turns into: 24, 27 or 57, with 0 for success. Files and paths that cannot be opened come first;
 * then the test itself holds the server end of a named pipe, so its reading, disconnecting or
 * keeping still decides what the port meets. The last test needs no device and puts Windows error
 * codes straight through status_from_write_error.
 */
#include "print/device_printer.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "os/unique_handle_win32.h"
#include "print/device_printer_win32.h"
#include "windows_printers.h"

namespace sumcheck {
namespace {

// Stops at the first byte that fails, so the bytes after it are not sent; 0 means that every byte
// was taken.
int error_of(PrinterPort& port, const std::string& bytes) {
  for (const char c : bytes) {
    const int error = printer_error_number(port.send(static_cast<unsigned char>(c)));
    if (error != 0) return error;
  }
  return 0;
}

// The process id ends the name, so test processes running side by side do not share a path, while
// one process gets the same path each time it asks.
std::wstring temp_path(const std::wstring& name) {
  wchar_t folder[MAX_PATH];
  ::GetTempPathW(MAX_PATH, folder);
  return std::wstring(folder) + name + std::to_wstring(::GetCurrentProcessId());
}

TEST(PrinterDevice, AFileIsCreatedWhenNamedAndAppendedTo) {
  const std::wstring path = temp_path(L"sumcheck-report-");
  ::DeleteFileW(path.c_str());
  {
    DevicePrinterPort port(path, true);
    EXPECT_EQ(error_of(port, "one\r\n"), 0);
  }
  {
    // A second port on the same path has to keep the first one's line, although it too is told to
    // create.
    DevicePrinterPort port(path, true);
    EXPECT_EQ(error_of(port, "two\r\n"), 0);
  }
  EXPECT_EQ(printed_text(path), "one\r\ntwo\r\n");
  ::DeleteFileW(path.c_str());
}

TEST(PrinterDevice, DevicesThatCannotTakeTheByte) {
  const struct {
    const char* what;
    std::wstring path;
    bool create;
    int error_number;
    bool missing;
  } cases[] = {
      {"the default port that the machine does not have", L"LPT9", false, 24, true},
      {"a file that is not there and is not to be made", temp_path(L"no-such-printer-"), false, 24, true},
      {"a path in a missing folder", temp_path(L"no-such-folder-") + L"\\lp", true, 24, true},
      {"a full device is out of paper (Wine: Z:\\dev\\full)", L"Z:\\dev\\full", false, 27, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    DevicePrinterPort port(c.path, c.create);
    EXPECT_EQ(error_of(port, "x"), c.error_number);
    // The number 24 alone does not tell a missing device from a slow one; the flag set by open
    // does.
    bool missing = false;
    port.open(missing);
    EXPECT_EQ(missing, c.missing);
  }
  EXPECT_EQ(::GetFileAttributesW(temp_path(L"no-such-printer-").c_str()), INVALID_FILE_ATTRIBUTES);
}

// A named pipe is the printer: its reader is this test.
class PipePrinter : public ::testing::Test {
 protected:
  void SetUp() override {
    name_ = L"\\\\.\\pipe\\sumcheck-printer-" + std::to_wstring(::GetCurrentProcessId());
    // One instance with buffers of one byte asked for: with nobody reading, the pipe soon takes no
    // more and the writer stalls.
    server_.reset(::CreateNamedPipeW(name_.c_str(), PIPE_ACCESS_INBOUND, PIPE_TYPE_BYTE | PIPE_WAIT, 1, 1, 1,
                                     0, nullptr));
    ASSERT_TRUE(server_);
  }
  std::wstring name_;
  UniqueHandle server_;
};

TEST_F(PipePrinter, AReaderThatGoesAwayIsAnIoError) {
  DevicePrinterPort port(name_, false);
  EXPECT_EQ(error_of(port, "f"), 0);
  char c = 0;
  DWORD n = 0;
  ASSERT_TRUE(::ReadFile(server_.get(), &c, 1, &n, nullptr));
  EXPECT_EQ(c, 'f');
  ::DisconnectNamedPipe(server_.get());
  EXPECT_EQ(error_of(port, "second"), 57);
}

TEST_F(PipePrinter, APrinterThatStallsTimesOutAfterTheLimit) {
  int heard = 0;  // the program, heard while the device keeps it waiting
  DevicePrinterPort port(
      name_, false, [&] { ++heard; }, std::chrono::milliseconds(100));
  const auto start = std::chrono::steady_clock::now();
  int error = 0;
  // Nothing reads the pipe, so some byte must stall; the bound of 4194304 bytes ends the loop even
  // if no send ever fails.
  for (int i = 0; i < (1 << 22) && error == 0; ++i) error = printer_error_number(port.send('z'));
  EXPECT_EQ(error, 24);
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(100));
  EXPECT_GT(heard, 0);
}

TEST(PrinterDeviceErrors, WindowsErrorsAsThePrintersThreeErrors) {
  const struct {
    DWORD error;
    int error_number;
  } cases[] = {
      {ERROR_OUT_OF_PAPER, 27}, {ERROR_DISK_FULL, 27},          {ERROR_HANDLE_DISK_FULL, 27},
      {ERROR_NOT_READY, 24},    {ERROR_SEM_TIMEOUT, 24},        {ERROR_OPERATION_ABORTED, 24},
      {ERROR_WRITE_FAULT, 57},  {ERROR_GEN_FAILURE, 57},        {ERROR_NO_DATA, 57},
      {ERROR_BROKEN_PIPE, 57},  {ERROR_PIPE_NOT_CONNECTED, 57}, {ERROR_IO_DEVICE, 57},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.error);
    EXPECT_EQ(printer_error_number(status_from_write_error(c.error)), c.error_number);
  }
}

}  // namespace
}  // namespace sumcheck
