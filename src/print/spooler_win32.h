// The print spooler's adapter on Windows: a printer of the Windows spooler
// (by its name, \\server\printer included, or the default printer) given
// the report as one RAW job, its bytes exactly as they are sent. The
// spooler's calls go to the local spooler service and wait on its side; a
// deadline is kept between them (the port's watch of the job), not inside
// one.
#pragma once

#include <windows.h>

#include <string>

#include "os/unique_handle_win32.h"
#include "print/spooler_printer.h"

namespace sumcheck {

class Win32Spooler : public Spooler {
 public:
  // `name` is the printer's; empty, the default printer of the spooler.
  explicit Win32Spooler(std::wstring name);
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
  UniquePrinter printer_;
  DWORD job_ = 0;
  bool in_document_ = false;  // StartDocPrinter without EndDocPrinter yet
};

}  // namespace sumcheck
