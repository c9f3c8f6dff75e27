#include "print/spooler_win32.h"

#include <gtest/gtest.h>
#include <winspool.h>

#include <memory>
#include <string>

#include "print/threaded_spooler_win32.h"
#include "windows_printers.h"

namespace sumcheck {
namespace {

// A printer of Wine's spooler whose port is a Unix path: the bytes of the
// job land in that file.
class SpoolerJob : public ::testing::Test {
 protected:
  void SetUp() override {
    using unix_name_of = char*(__cdecl*)(const wchar_t*);
    const auto unix_name = reinterpret_cast<unix_name_of>(reinterpret_cast<void*>(
        ::GetProcAddress(::GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
    if (unix_name == nullptr) GTEST_SKIP() << "needs Wine: a printer on a Unix path";
    wchar_t folder[MAX_PATH];
    ::GetTempPathW(MAX_PATH, folder);
    capture_ = std::wstring(folder) + L"sumcheck-spool-" + std::to_wstring(::GetCurrentProcessId()) + L".prn";
    ::DeleteFileW(capture_.c_str());
    // The folder exists; the file is made by the first job.
    char* folder_unix = unix_name(folder);
    ASSERT_NE(folder_unix, nullptr);
    std::string port =
        std::string(folder_unix) + "/sumcheck-spool-" + std::to_string(::GetCurrentProcessId()) + ".prn";
    ::HeapFree(::GetProcessHeap(), 0, folder_unix);
    port_ = std::wstring(port.begin(), port.end());
    name_ = L"sumcheck test " + std::to_wstring(::GetCurrentProcessId());
    ASSERT_TRUE(add_test_printer(name_, port_));
  }
  void TearDown() override {
    if (!name_.empty()) delete_test_printer(name_);
    if (!capture_.empty()) ::DeleteFileW(capture_.c_str());
  }
  std::string captured() const { return printed_text(capture_); }
  static int print(PrinterPort& port, std::string_view bytes) {
    for (const char c : bytes) {
      const int error = printer_error_number(port.send(static_cast<unsigned char>(c)));
      if (error != 0) return error;
    }
    return printer_error_number(port.finish());
  }
  std::wstring capture_, port_, name_;
};

// The port as the program makes it for a printer of the spooler: the
// adapter on its worker.
std::unique_ptr<PrinterPort> spooler_printer(const std::wstring& name) {
  return std::make_unique<SpoolerPrinterPort>(windows_spooler(name, SpoolerLimits{}.answer));
}

TEST_F(SpoolerJob, APrinterOnAUnixPathReceivesExactlyTheBytes) {
  const std::string report(" 1 README.TXT  1000  500  2000  99 Good\r\n\0\x1b\x0c end\r\n", 46);
  const auto port = spooler_printer(name_);
  EXPECT_EQ(print(*port, report), 0);
  EXPECT_EQ(captured(), report);
}

TEST_F(SpoolerJob, TheDefaultPrinterWhenNoneIsNamed) {
  ASSERT_TRUE(::SetDefaultPrinterW(name_.c_str()));
  const auto port = spooler_printer(std::wstring());
  EXPECT_EQ(print(*port, "21 rows\r\n"), 0);
  EXPECT_EQ(captured(), "21 rows\r\n");
}

TEST_F(SpoolerJob, NothingSentIsNoJob) {
  const auto port = spooler_printer(name_);
  EXPECT_EQ(printer_error_number(port->finish()), 0);
  EXPECT_EQ(captured(), "<nothing>");
}

TEST(SpoolerFaults, NoSuchPrinterOrAPortThatFails) {
  const auto missing = spooler_printer(L"no printer of this name");
  EXPECT_EQ(printer_error_number(missing->send('x')), 24);
  EXPECT_EQ(printer_error_number(missing->send('y')), 24);  // and nothing more is tried
  const std::wstring name = L"sumcheck broken port " + std::to_wstring(::GetCurrentProcessId());
  ASSERT_TRUE(add_test_printer(name, L"/no/such/folder/lp"));
  {
    const auto broken = spooler_printer(name);
    EXPECT_EQ(printer_error_number(broken->send('x')), 0);  // the spooler takes the byte
    EXPECT_EQ(printer_error_number(broken->finish()), 57);  // and cannot print the job
  }
  delete_test_printer(name);
}

}  // namespace
}  // namespace sumcheck
