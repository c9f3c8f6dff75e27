// A spooler's adapter run on a worker thread of its own, so that every wait
// for the Windows spooler is a deadline the program keeps. The spooler's
// calls wait inside for as long as the spooler takes (a port that never
// takes the data holds EndDocPrinter, an unreachable \\server\printer
// OpenPrinter, a stuck port WritePrinter), and no call of it can be given
// up from outside.
//
// The program hands the worker one call at a time and waits for the answer
// no longer than the call's deadline, hearing the wait's `meanwhile` every
// few milliseconds; a worker that has not answered by then is left to its
// call, and every later call is a time-out. The job is then given up
// without the worker (`cancel_elsewhere`: a handle of its own), on a thread
// of its own, which the program's end waits for until the cancel's
// deadline; and the worker cancels the job itself should its call ever
// return. When Ctrl-C, Ctrl-Break or the closing of the window ends the
// program while a job's document is started and not complete, the job is
// deleted the same way before the end, so half a report never prints.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "print/spooler_printer.h"

namespace sumcheck {

class ThreadedSpooler : public Spooler {
 public:
  // `spooler` is driven by the worker alone from the first call on.
  // `cancel_elsewhere` deletes the job without it; `cancel_limit`: how long
  // a cancel may keep the program at its end.
  ThreadedSpooler(std::unique_ptr<Spooler> spooler, std::function<void()> cancel_elsewhere,
                  std::chrono::milliseconds cancel_limit);
  // The worker is told to go, and goes once anything it must still cancel
  // is cancelled; one still in a call is left to it.
  ~ThreadedSpooler() override;
  ThreadedSpooler(const ThreadedSpooler&) = delete;
  ThreadedSpooler& operator=(const ThreadedSpooler&) = delete;

  Printer find_printer(const SpoolerWait& wait) override;
  Job create_job(const SpoolerWait& wait) override;
  PrinterStatus start_document(const SpoolerWait& wait) override;
  PrinterStatus write(unsigned char byte, const SpoolerWait& wait) override;
  PrinterStatus end_document(const SpoolerWait& wait) override;
  Look look_at_job(const SpoolerWait& wait) override;
  void cancel_job(const SpoolerWait& wait, bool insist) override;

  // What the console's control handler does before it ends the program: a
  // job whose document is started and not complete is deleted, within the
  // cancel limit and at most 5 seconds.
  void delete_unfinished_job();

  struct Shared;
  struct Cancel;

 private:
  using Task = std::function<void(Spooler&, OpenDocument& document)>;
  // Runs `task` on the worker; false when it did not answer by the deadline.
  bool call(Task task, const SpoolerWait& wait);
  bool start_worker();

  std::shared_ptr<Shared> shared_;
  std::function<void()> cancel_elsewhere_;
  std::chrono::milliseconds cancel_limit_;
  std::thread worker_;
  std::shared_ptr<Cancel> cancelling_;  // the job deleted without the worker
  SpoolerClock::time_point cancel_until_;
  bool gone_ = false;  // no worker could be started, or it did not answer in time
};

// The Windows spooler as the program drives it: the adapter for the
// printer `name` (print/spooler_win32.h; empty, the default printer) on a
// worker of its own, its job deleted without it by printer name and job id.
std::unique_ptr<Spooler> windows_spooler(const std::wstring& name, std::chrono::milliseconds cancel_limit);

}  // namespace sumcheck
