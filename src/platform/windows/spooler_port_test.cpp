/*
 * Checks how the spooler's reports become printer errors, then prints real jobs and reads back
 * what came out. The first two tests pass status bits and error codes to the mapping functions and
 * need no printer. The SpoolerJob tests each get a fresh printer whose port is a file, print
 * through send and finish, and compare that file with what was sent. The last test covers a
 * printer that does not exist and one whose port cannot be written.
 */
#include "platform/windows/spooler_port.h"

#include <gtest/gtest.h>
#include <winspool.h>

#include <string>

#include "windows_printers.h"

namespace sumcheck {
namespace {

// Several bits can be set at once, and one number has to win: out of paper comes before an I/O
// error, and that before a time-out. Paper out, a jam and off line together set three flags and
// give 27; an open door on a paused printer gives 57.
TEST(SpoolerStates, ThePrintersStateAsThePrintersThreeErrors) {
  const struct {
    DWORD status;
    DWORD attributes;
    int error_number;
  } cases[] = {
      {0, 0, 0},
      {PRINTER_STATUS_BUSY | PRINTER_STATUS_PRINTING | PRINTER_STATUS_WARMING_UP, 0, 0},
      {PRINTER_STATUS_PAPER_OUT, 0, 27},
      {PRINTER_STATUS_PAPER_OUT | PRINTER_STATUS_PAPER_JAM | PRINTER_STATUS_OFFLINE, 0, 27},
      {PRINTER_STATUS_PAPER_JAM, 0, 57},
      {PRINTER_STATUS_ERROR, 0, 57},
      {PRINTER_STATUS_DOOR_OPEN | PRINTER_STATUS_PAUSED, 0, 57},
      {PRINTER_STATUS_NO_TONER, 0, 57},
      {PRINTER_STATUS_PAUSED, 0, 24},
      {PRINTER_STATUS_OFFLINE, 0, 24},
      {PRINTER_STATUS_NOT_AVAILABLE, 0, 24},
      {PRINTER_STATUS_PENDING_DELETION, 0, 24},
      {0, PRINTER_ATTRIBUTE_WORK_OFFLINE, 24},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.status);
    EXPECT_EQ(printer_error_number(status_of_printer(c.status, c.attributes)), c.error_number);
  }
}

// A job that is over ends the wait in finish. A paused job is neither over nor an error, so finish
// goes on polling until the job moves on, the printer reports a fault or the deadline passes.
TEST(SpoolerStates, TheJobsStateSaysWhenItIsOverAndHow) {
  const struct {
    DWORD status;
    bool over;
    int error_number;
  } cases[] = {
      {0, false, 0},
      {JOB_STATUS_SPOOLING, false, 0},
      {JOB_STATUS_PRINTING, false, 0},
      {JOB_STATUS_PAUSED, false, 0},
      {JOB_STATUS_PRINTED, true, 0},
      {JOB_STATUS_COMPLETE, true, 0},
      {JOB_STATUS_PRINTED | JOB_STATUS_DELETING, true, 0},
      {JOB_STATUS_PAPEROUT | JOB_STATUS_PRINTING, true, 27},
      {JOB_STATUS_PAPEROUT | JOB_STATUS_ERROR, true, 27},
      {JOB_STATUS_ERROR, true, 57},
      {JOB_STATUS_BLOCKED_DEVQ, true, 57},
      {JOB_STATUS_USER_INTERVENTION, true, 57},
      {JOB_STATUS_DELETING, true, 57},  // aborted before it printed
      {JOB_STATUS_DELETED, true, 57},
      {JOB_STATUS_OFFLINE, true, 24},
      {JOB_STATUS_ERROR | JOB_STATUS_PRINTED, true, 57},  // "printed" never hides an error
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.status);
    const JobState job = state_of_job(c.status);
    EXPECT_EQ(job.over, c.over);
    EXPECT_EQ(printer_error_number(job.status), c.error_number);
  }
  EXPECT_EQ(printer_error_number(status_of_spooler_error(ERROR_INVALID_PRINTER_NAME)), 24);
  // A cancelled job and a refused data type have no case of their own in the mapping and come out
  // as I/O errors by its default.
  EXPECT_EQ(printer_error_number(status_of_spooler_error(ERROR_PRINT_CANCELLED)), 57);
  EXPECT_EQ(printer_error_number(status_of_spooler_error(ERROR_INVALID_DATATYPE)), 57);
  EXPECT_EQ(printer_error_number(status_of_spooler_error(ERROR_OUT_OF_PAPER)), 27);
}

// A printer of Wine's spooler whose port is a Unix path: the bytes of the
// job land in that file.
class SpoolerJob : public ::testing::Test {
 protected:
  void SetUp() override {
    using unix_name_of = char*(__cdecl*)(const wchar_t*);
    // Wine's kernel32 exports this function and that of Windows does not, so the lookup gives null
    // where the test cannot run.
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
    // TearDown runs even when SetUp skipped or failed half-way; a name that is still empty means
    // that there is no printer to delete.
    if (!name_.empty()) delete_test_printer(name_);
    if (!capture_.empty()) ::DeleteFileW(capture_.c_str());
  }
  std::string captured() const { return printed_text(capture_); }
  static int print(PrinterPort& port, std::string_view bytes) {
    for (const char c : bytes) {
      const int error = printer_error_number(port.send(static_cast<unsigned char>(c)));
      if (error != 0) return error;
    }
    // finish matters even when each byte was taken: it ends the job and waits for its outcome, so
    // the file is read only after that.
    return printer_error_number(port.finish());
  }
  std::wstring capture_, port_, name_;
};

TEST_F(SpoolerJob, APrinterOnAUnixPathReceivesExactlyTheBytes) {
  // The length is passed because the text holds a NUL, where a plain C string would end. The NUL,
  // escape and form feed would show up any translation on the way to the port.
  const std::string report(" 1 README.TXT  1000  500  2000  99 Good\r\n\0\x1b\x0c end\r\n", 46);
  SpoolerPrinter port(name_);
  EXPECT_EQ(print(port, report), 0);
  EXPECT_EQ(captured(), report);
}

TEST_F(SpoolerJob, TheDefaultPrinterWhenNoneIsNamed) {
  ASSERT_TRUE(::SetDefaultPrinterW(name_.c_str()));
  // The name is looked up at the first send, not here, so the default printer has to be set before
  // the first byte.
  SpoolerPrinter port{std::wstring()};
  EXPECT_EQ(print(port, "21 rows\r\n"), 0);
  EXPECT_EQ(captured(), "21 rows\r\n");
}

TEST_F(SpoolerJob, NothingSentIsNoJob) {
  SpoolerPrinter port(name_);
  // No byte was sent, so no printer was opened and the stored status is still clear.
  EXPECT_EQ(printer_error_number(port.finish()), 0);
  EXPECT_EQ(captured(), "<nothing>");
}

TEST(SpoolerFaults, NoSuchPrinterOrAPortThatFails) {
  SpoolerPrinter missing(L"no printer of this name");
  EXPECT_EQ(printer_error_number(missing.send('x')), 24);
  // The first failure is stored and returned again, without another attempt to open the printer.
  EXPECT_EQ(printer_error_number(missing.send('y')), 24);  // and nothing more is tried
  const std::wstring name = L"sumcheck broken port " + std::to_wstring(::GetCurrentProcessId());
  ASSERT_TRUE(add_test_printer(name, L"/no/such/folder/lp"));
  {
    // The inner block closes the printer's handle before the printer is deleted.
    SpoolerPrinter broken(name);
    EXPECT_EQ(printer_error_number(broken.send('x')), 0);  // the spooler takes the byte
    EXPECT_EQ(printer_error_number(broken.finish()), 57);  // and cannot print the job
  }
  delete_test_printer(name);
}

}  // namespace
}  // namespace sumcheck
