// The print spooler's adapter on Windows: a printer of the Windows spooler
// (by its name, \\server\printer included, or the default printer) given
// the report as one RAW job, its bytes exactly as they are sent. The
// spooler's calls go to the local spooler service and wait on its side for
// as long as it takes (a port that never takes the data holds
// EndDocPrinter, an unreachable server OpenPrinter): the adapter keeps no
// deadline itself, and runs on a worker of its own
// (print/threaded_spooler_win32.h), which the program stops waiting for.
#pragma once

#include <windows.h>

#include <memory>
#include <mutex>
#include <string>

#include "os/unique_handle_win32.h"
#include "print/spooler_printer.h"

namespace sumcheck {

// The report's job as another thread reaches it while the adapter waits
// inside a call: its printer's name and its id, deleted through a handle of
// its own.
class Win32JobTicket {
 public:
  void set(const std::wstring& printer, DWORD job);
  // Deletes the job, if one was created (a job already printed or deleted
  // is left as it is). As slow as the spooler is to answer.
  void delete_job();

 private:
  std::mutex lock_;
  std::wstring printer_;
  DWORD job_ = 0;
};

class Win32Spooler : public Spooler {
 public:
  // `name` is the printer's; empty, the default printer of the spooler.
  // The job, once created, is noted on `ticket` (when given).
  explicit Win32Spooler(std::wstring name, std::shared_ptr<Win32JobTicket> ticket = nullptr);
  Win32Spooler(const Win32Spooler&) = delete;
  Win32Spooler& operator=(const Win32Spooler&) = delete;

  Printer find_printer(const SpoolerWait& wait) override;
  Job create_job(const SpoolerWait& wait) override;
  PrinterStatus start_document(const SpoolerWait& wait) override;
  PrinterStatus write(unsigned char byte, const SpoolerWait& wait) override;
  PrinterStatus end_document(const SpoolerWait& wait) override;
  Look look_at_job(const SpoolerWait& wait) override;
  void cancel_job(const SpoolerWait& wait, bool insist) override;

 private:
  PrinterStatus printer_state();

  std::wstring name_;
  std::shared_ptr<Win32JobTicket> ticket_;
  UniquePrinter printer_;
  DWORD job_ = 0;
  bool in_document_ = false;  // StartDocPrinter without EndDocPrinter yet
};

}  // namespace sumcheck
