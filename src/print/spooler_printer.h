// The line printer as one job of a print spooler, the same life on every
// platform: the printer found and the job started at the first byte, every
// byte into the job's one document, the job watched to a deadline at the
// end; the first failure kept and told again for every byte after it.
// Each spooler is an adapter under it (print/cups_session_posix.h,
// print/spooler_win32.h) that only says how its own calls are made.
#pragma once

#include <chrono>
#include <functional>
#include <memory>

#include "print/printer_port.h"
#include "print/spooler_limits.h"
#include "print/spooler_rules.h"

namespace sumcheck {

using SpoolerClock = std::chrono::steady_clock;

// The port's clock and its pauses: the machine's, or a test's.
class SpoolerTime {
 public:
  virtual ~SpoolerTime() = default;
  virtual SpoolerClock::time_point now() = 0;
  virtual void sleep_until(SpoolerClock::time_point t) = 0;
  // The steady clock and real sleeps.
  static SpoolerTime& machine();
};

// One wait of the port's: the deadline of the answer, and what the program
// does every few milliseconds meanwhile (an empty function: nothing).
struct SpoolerWait {
  SpoolerClock::time_point until;
  const Meanwhile& meanwhile;
};

// A print spooler as the port drives it. Every call returns by its wait's
// deadline; one that did not hear back in time says so as a time-out.
class Spooler {
 public:
  struct Printer {
    bool there = false;    // the spooler knows the printer and can be asked
    PrinterStatus status;  // there: why it cannot take the job now, if it cannot
  };
  struct Job {
    PrinterStatus status;  // why the job was not created, if it was not
    bool busy = false;     // the printer asked to be tried again later
  };
  struct Look {
    PrinterStatus failure;  // the spooler could not say: no answer in time, or refused
    JobLook job;            // else how the job and its printer stand
  };

  virtual ~Spooler() = default;
  // Finds the printer and asks how it stands before the job. Not there: no
  // spooler to ask, or none that knows a printer of that name or can take
  // that name. There but stopped or refusing jobs: a time-out; taking no
  // document of the report's kind: an I/O error.
  virtual Printer find_printer(const SpoolerWait& wait) = 0;
  virtual Job create_job(const SpoolerWait& wait) = 0;
  virtual PrinterStatus start_document(const SpoolerWait& wait) = 0;
  virtual PrinterStatus write(unsigned char byte, const SpoolerWait& wait) = 0;
  virtual PrinterStatus end_document(const SpoolerWait& wait) = 0;
  virtual Look look_at_job(const SpoolerWait& wait) = 0;
  // Gives the job up. A spooler that did not answer its last call is asked
  // again only when `insist` (no one is kept waiting for the answer).
  virtual void cancel_job(const SpoolerWait& wait, bool insist) = 0;
};

// Whether a job's document is started and not complete, as an adapter that
// hands a spooler's calls on (to a helper process, to a worker thread)
// counts it from the answers, so that a job the program has left half sent
// is cancelled: open once a job is created, closed once its document ends
// well or the job is cancelled.
class OpenDocument {
 public:
  void created(const Spooler::Job& job) { open_ = !job.busy && !failed(job.status); }
  void ended(PrinterStatus status) { open_ = open_ && failed(status); }
  void cancelled() { open_ = false; }
  bool open() const { return open_; }

 private:
  bool open_ = false;
};

class SpoolerPrinterPort : public PrinterPort {
 public:
  static constexpr const char* kJobName = "sumcheck sums report";

  // `otherwise`: the printer to use when the spooler knows no printer of
  // that name (a value that may also be a path); without it such a printer
  // is not there, a time-out. `meanwhile`: what the program does while the
  // spooler keeps it waiting.
  explicit SpoolerPrinterPort(std::unique_ptr<Spooler> spooler, SpoolerLimits limits = {},
                              std::unique_ptr<PrinterPort> otherwise = nullptr, Meanwhile meanwhile = {},
                              SpoolerTime& time = SpoolerTime::machine());
  // A job whose document is not complete is cancelled, the program not
  // called back (it may be gone).
  ~SpoolerPrinterPort() override;
  SpoolerPrinterPort(const SpoolerPrinterPort&) = delete;
  SpoolerPrinterPort& operator=(const SpoolerPrinterPort&) = delete;

  // The first byte finds the printer and starts the job (a busy printer is
  // tried again within the answer limit). Every byte goes into the job's
  // one document as it is.
  PrinterStatus send(unsigned char byte) override;
  // Completes the document and watches the job for the job limit: printed,
  // failed, or at the limit, still waiting its turn or printing in a queue
  // that tells of no fault, the spooler's (no error, the job left in the
  // queue). A job that failed or met a fault is cancelled. A report that
  // sent nothing has no job and nothing to say.
  PrinterStatus finish() override;

 private:
  PrinterStatus start();
  PrinterStatus create_job();
  PrinterStatus watch_job();
  PrinterStatus end(PrinterStatus status);
  void cancel_job();
  SpoolerWait answer_wait();
  void pause_until(SpoolerClock::time_point t);

  std::unique_ptr<Spooler> spooler_;
  SpoolerLimits limits_;
  std::unique_ptr<PrinterPort> otherwise_;
  Meanwhile meanwhile_;
  SpoolerTime& time_;
  bool started_ = false;
  bool to_otherwise_ = false;  // the spooler knew no such printer: `otherwise_` prints
  bool job_created_ = false;
  bool document_complete_ = false;
  bool job_over_ = false;  // the job came to an end of its own, or was cancelled
  bool ended_ = false;
  PrinterStatus end_status_;
};

}  // namespace sumcheck
