// The line printer as a printer of the Windows print spooler: the report's
// bytes as one RAW job, exactly as they are sent, and the spooler's word on
// the printer and the job turned into the printer's three errors.
#pragma once

#include <windows.h>

#include <chrono>
#include <string>

#include "ports/printer_port.h"

namespace sumcheck {

// What the spooler reports of a printer (PRINTER_INFO_2's Status and
// Attributes): out of paper; a jam, an open door, an empty toner or another
// fault that needs a person, an I/O error; paused, off line, not available
// or being deleted, a time-out (the printer takes no job now).
PrinterStatus status_of_printer(DWORD status, DWORD attributes);

// What the spooler reports of a job (JOB_INFO_1's Status), and whether it
// is over: printed, or stopped by an error, or deleted before it printed
// (an aborted job, an I/O error).
struct JobState {
  PrinterStatus status;
  bool over = false;
};
JobState state_of_job(DWORD status);

// What a spooler call that failed means.
PrinterStatus status_of_spooler_error(DWORD error);

class SpoolerPrinter : public PrinterPort {
 public:
  // How long the job may take from its last byte until the spooler says
  // it printed; then it is a time-out.
  static constexpr std::chrono::milliseconds kJobDeadline{30000};
  static constexpr const wchar_t* kJobTitle = L"sumcheck sums report";

  // `name` is the printer's; empty, the default printer of the spooler.
  explicit SpoolerPrinter(std::wstring name, std::chrono::milliseconds deadline = kJobDeadline);
  ~SpoolerPrinter() override;
  SpoolerPrinter(const SpoolerPrinter&) = delete;
  SpoolerPrinter& operator=(const SpoolerPrinter&) = delete;

  // The first byte opens the printer, asks its state and starts the job;
  // every byte is written into the job as it comes.
  PrinterStatus send(unsigned char byte) override;
  // Ends the job and waits until the spooler says that it printed, failed,
  // or the deadline passes.
  PrinterStatus finish() override;

 private:
  PrinterStatus start();
  PrinterStatus printer_state();

  std::wstring name_;
  std::chrono::milliseconds deadline_;
  bool started_ = false;
  PrinterStatus failed_;  // once failed, every later byte reports it again
  HANDLE printer_ = nullptr;
  DWORD job_ = 0;
  bool in_job_ = false;
};

}  // namespace sumcheck
