/*
 * Prints a short text through ports made from different settings and looks at the error number and
 * at the file that received the bytes. It needs Wine, where a test printer can be set up to write
 * to a Unix path, and is skipped elsewhere.
 */
#include "print/make_printer_port.h"

#include <gtest/gtest.h>

#include <string>

#include "os/wide_text_win32.h"
#include "windows_printers.h"

namespace sumcheck {
namespace {

// Sends the bytes in order and stops at the first error; finish is asked only when each byte went
// well, since a spooler's job tells its outcome there.
int print(PrinterPort& port, std::string_view bytes) {
  for (const char c : bytes) {
    const int error = printer_error_number(port.send(static_cast<unsigned char>(c)));
    if (error != 0) return error;
  }
  return printer_error_number(port.finish());
}

// The rule of which printer a value names, with the spooler of Wine's
// prefix asked: printers are named after their drivers.
TEST(PrinterSetup, APrinterTheSpoolerKnowsWhateverItsNameHoldsElseADeviceOrAFile) {
  const auto unix_name = reinterpret_cast<char*(__cdecl*)(const wchar_t*)>(reinterpret_cast<void*>(
      ::GetProcAddress(::GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
  // The function is looked up at run time because only Wine's kernel32 exports it.
  if (unix_name == nullptr) GTEST_SKIP() << "needs Wine: a printer on a Unix path";
  wchar_t folder[MAX_PATH];
  ::GetTempPathW(MAX_PATH, folder);
  // The process id keeps printer and file names apart when two runs overlap.
  const std::wstring pid = std::to_wstring(::GetCurrentProcessId());
  const std::wstring captured = std::wstring(folder) + L"sumcheck-setup-" + pid + L".prn";
  char* folder_unix = unix_name(folder);
  ASSERT_NE(folder_unix, nullptr);
  // The same file as `captured`, spelled as a Unix path for the printer's port.
  const std::string port = std::string(folder_unix) + "/sumcheck-setup-" + narrow(pid, CP_UTF8) + ".prn";
  ::HeapFree(::GetProcessHeap(), 0, folder_unix);
  // The dots in the version make this name a QueueOrPath, so the case passes only if the spooler
  // is asked before the name is taken for a path.
  const std::wstring printer = L"Lab Laser PCL 6 (v7.0.1) " + pid;
  ASSERT_TRUE(add_test_printer(printer, widen(port, CP_UTF8)));
  const std::wstring file = std::wstring(folder) + L"sumcheck-setup-" + pid + L".sums.prn";
  const struct {
    const char* what;
    std::string setting;
    int error_number;
    std::wstring receives;  // empty: no file is looked at
  } cases[] = {
      {"a printer named after its driver", narrow(printer, CP_UTF8), 0, captured},
      {"a path the spooler knows no printer of", narrow(file, CP_UTF8), 0, file},
      {"a device path, never a shared printer", "\\\\.\\NUL", 0, L""},
      {"a device name the machine does not have", "LPT9", 24, L""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    {
      // The inner block destroys the port before the file is read below.
      const std::unique_ptr<PrinterPort> p = make_printer_port(c.setting.c_str());
      EXPECT_EQ(print(*p, "row\r\n"), c.error_number);
    }
    if (!c.receives.empty()) {
      EXPECT_EQ(printed_text(c.receives), "row\r\n");
    }
  }
  delete_test_printer(printer);
  ::DeleteFileW(captured.c_str());
  ::DeleteFileW(file.c_str());
}

}  // namespace
}  // namespace sumcheck
