// A spooler's adapter run in a helper process of the program's own, so
// that every wait for the spooler is a deadline the program keeps. Inside
// its calls libcups waits for as long as a server trickles (it hears of no
// deadline while bytes come), resolves names and connects again on clocks
// of its own: no call of it can be given up from outside but by ending the
// process it runs in.
//
// The program asks the helper one call at a time and waits for the answer
// no longer than the call's deadline and a moment's grace (the helper
// answers a wait that came to nothing itself); a helper that has not
// answered by then is told to go, and every later call is a time-out. The
// helper outlives the program, in a session of its own: when the program
// ends in any way, a signal, a kill of its whole process group or a crash
// included, while a job's document is started and not complete, the helper
// cancels the job, so half a report never prints, and then ends. Deadlines
// are on the ran clock (ran_clock_posix.h): a stop of the program makes no
// call late, in the program or in the helper.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <memory>

#include "os/unique_fd_posix.h"
#include "print/spooler_printer.h"

namespace sumcheck {

class ForkedSpooler : public Spooler {
 public:
  using Make = std::function<std::unique_ptr<Spooler>()>;

  // `make` makes the adapter, in the helper, at the first call.
  // `cancel_limit`: how long the helper, left alone, may take to cancel.
  ForkedSpooler(Make make, std::chrono::milliseconds cancel_limit);
  // The helper is told to go, and goes once anything it must still
  // cancel is cancelled; the program waits for that, and ends a helper
  // only when it has not come out of a call in `cancel_limit` and a
  // second.
  ~ForkedSpooler() override;
  ForkedSpooler(const ForkedSpooler&) = delete;
  ForkedSpooler& operator=(const ForkedSpooler&) = delete;

  Printer find_printer(const SpoolerWait& wait) override;
  Job create_job(const SpoolerWait& wait) override;
  PrinterStatus start_document(const SpoolerWait& wait) override;
  PrinterStatus write(unsigned char byte, const SpoolerWait& wait) override;
  PrinterStatus end_document(const SpoolerWait& wait) override;
  Look look_at_job(const SpoolerWait& wait) override;
  void cancel_job(const SpoolerWait& wait, bool insist) override;

  // The process id of the helper while it runs, else -1.
  pid_t helper() const { return pid_; }

  struct Request;
  struct Reply;

 private:
  Reply call(Request request, const SpoolerWait& wait);
  bool start_helper();
  void end_helper();

  Make make_;
  std::chrono::milliseconds cancel_limit_;
  UniqueFd fd_;  // the program's end of the helper's socket pair
  pid_t pid_ = -1;
  bool gone_ = false;      // no helper could be started, or it did not answer in time
  OpenDocument document_;  // the helper may hold a job whose document is not complete
};

}  // namespace sumcheck
