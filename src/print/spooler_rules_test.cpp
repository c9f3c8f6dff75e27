/*
 * Checks judge_job on a table of single looks, with no spooler, port or clock. Each row gives a
 * job's state, what its printer tells and whether the time is up, and expects an error number or a
 * sign to watch on. The rows cover finished, waiting, held and stopped jobs, and differ in which
 * of the three printer statuses carries the trouble.
 */
#include "print/spooler_rules.h"

#include <gtest/gtest.h>

namespace sumcheck {
namespace {

TEST(SpoolerRules, AJobIsJudgedByItsStateThenByWhatThePrinterTells) {
  using J = JobState;
  // The statuses in a row stand in the order fault, since_job, told. Paper missing in `told` alone
  // is an old reason and leaves a completed job at 0, while a jam in `since_job` turns it into 57.
  constexpr PrinterStatus kNone{}, kPaper{true, false, false}, kJam = kIoError, kLate = kTimedOut;
  const struct {
    const char* what;
    JobLook look;
    bool out_of_time;
    // Zero is a verdict too, the job counted as printed, so watching on needs a number that is no
    // error.
    int error_number;  // -1: the program watches on
  } cases[] = {
      {"completed", {J::Completed, false, kNone, kNone, kNone}, false, 0},
      {"completed under what the printer told before", {J::Completed, false, kNone, kNone, kPaper}, true, 0},
      {"completed, but the printer told of a jam meanwhile",
       {J::Completed, false, kNone, kJam, kJam},
       false,
       57},
      {"gone from the queue: printed", {J::Gone, false, kNone, kNone, kNone}, false, 0},
      {"pending", {J::Pending, false, kNone, kNone, kNone}, false, -1},
      {"printing", {J::Processing, false, kNone, kNone, kNone}, false, -1},
      {"printing, a remark appears", {J::Processing, false, kNone, kPaper, kPaper}, false, -1},
      {"waiting for paper", {J::Processing, false, kPaper, kPaper, kPaper}, false, 27},
      {"a jam appears", {J::Pending, false, kJam, kJam, kJam}, false, 57},
      {"aborted out of paper", {J::Aborted, false, kNone, kPaper, kPaper}, false, 27},
      {"aborted", {J::Aborted, false, kNone, kNone, kNone}, false, 57},
      {"cancelled at the printer", {J::Cancelled, false, kNone, kNone, kNone}, false, 57},
      {"the queue stopped out of paper", {J::Pending, true, kNone, kNone, kPaper}, false, 27},
      {"the queue stopped", {J::Pending, true, kNone, kNone, kNone}, false, 24},
      {"the job stopped", {J::Stopped, false, kNone, kNone, kNone}, false, 24},
      // At the limit: a job behind others in a healthy queue is the spooler's.
      {"pending at the limit", {J::Pending, false, kNone, kNone, kNone}, true, 0},
      {"printing at the limit", {J::Processing, false, kNone, kPaper, kPaper}, true, 0},
      {"pending at the limit under an old reason", {J::Pending, false, kNone, kNone, kPaper}, true, 0},
      {"a fault at the limit", {J::Pending, false, kPaper, kPaper, kPaper}, true, 27},
      {"held at the limit", {J::Held, false, kNone, kNone, kNone}, true, 24},
      {"held at the limit under an old reason", {J::Held, false, kNone, kNone, kPaper}, true, 27},
      {"held, before the limit", {J::Held, false, kNone, kNone, kNone}, false, -1},
      {"stopped at the limit", {J::Stopped, false, kNone, kNone, kLate}, true, 24},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::optional<PrinterStatus> verdict = judge_job(c.look, c.out_of_time);
    // An empty verdict must be told apart from a status with no flag set, which gives 0 and ends
    // the watch.
    EXPECT_EQ(verdict ? printer_error_number(*verdict) : -1, c.error_number);
  }
}

}  // namespace
}  // namespace sumcheck
