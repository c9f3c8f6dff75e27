// The line printer as a job of the system's print spooler (CUPS), or of a
// network printer named by its IPP URI: the report's bytes streamed as one
// document, and the job watched to its end.
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/printer_choice.h"
#include "ports/printer_port.h"

namespace sumcheck {

// What the spooler tells of a job and its printer at one look.
struct SpoolerView {
  int job_state = 0;                 // IPP job-state: 3 pending ... 7 canceled, 8 aborted, 9 completed
  int printer_state = 0;             // IPP printer-state: 3 idle, 4 processing, 5 stopped
  std::vector<std::string> reasons;  // the printer's state reasons, as the printer and the job give them
};

// A printer's state reasons as a status: media empty or needed is out of
// paper; a jam, or any reason of the "-error" kind, an I/O error. A reason
// of the "-report" kind is only a remark, counted when `remarks` is set.
PrinterStatus status_from_reasons(const std::vector<std::string>& reasons, bool remarks);

// The status for an IPP status code that refused a request: a document or
// device the printer cannot print is an I/O error; a printer that is not
// there, cannot be reached, is busy or refuses jobs, a time-out.
PrinterStatus status_from_ipp_status(int ipp_status);

// How the job stands: nothing while it may still print, else how it ended:
// printed (no flag set) only when the spooler says it completed and its
// printer told of no new fault meanwhile. `before` holds the reasons the
// printer had before the job, which a queue keeps until a later job clears
// them: only a new one ends the wait early or undoes a completion.
std::optional<PrinterStatus> judge_job(const SpoolerView& now, const std::vector<std::string>& before,
                                       bool out_of_time);

// How long the spooler port waits.
struct SpoolerLimits {
  std::chrono::milliseconds answer{15'000};  // for each answer of the spooler or the printer
  std::chrono::milliseconds job{60'000};     // for the finished report's job to complete
  std::chrono::milliseconds look{100};       // between two looks at the job
};

class SpoolerPrinterPort : public PrinterPort {
 public:
  static constexpr const char* kJobName = "sumcheck sums report";

  // `choice`: a queue of the print server (CUPS_SERVER, else the system's),
  // a printer's ipp:// or ipps:// URI, or the default, the destination lp
  // would choose (LPDEST, PRINTER, lpoptions, the server's default).
  explicit SpoolerPrinterPort(PrinterChoice choice, SpoolerLimits limits = {});
  ~SpoolerPrinterPort() override;  // a job that has not printed is cancelled
  SpoolerPrinterPort(const SpoolerPrinterPort&) = delete;
  SpoolerPrinterPort& operator=(const SpoolerPrinterPort&) = delete;

  // The first byte finds the printer and starts the job: one that is not
  // there, cannot be reached, is stopped or refuses jobs is a time-out.
  // Every byte goes into the job's one document as it is.
  PrinterStatus send(unsigned char byte) override;
  // Ends the document and waits for the job to end. A report that sent
  // nothing has no job and nothing to say.
  PrinterStatus finish() override;

 private:
  struct Session;  // the connection and the job, in the terms of libcups
  PrinterStatus start();
  PrinterStatus wait_for_job();
  PrinterStatus end(PrinterStatus status);
  void cancel_job();

  PrinterChoice choice_;
  SpoolerLimits limits_;
  std::unique_ptr<Session> session_;
  bool ended_ = false;
  PrinterStatus end_status_;
};

}  // namespace sumcheck
