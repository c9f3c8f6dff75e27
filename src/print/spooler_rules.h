// When the report's job has printed, has failed, or may still print: what a
// print spooler tells of a job and its printer, in the terms of neither
// platform, and the rules that judge it. Each spooler's adapter says what
// its own states mean in these terms (print/cups_status_posix.h,
// print/spooler_status_win32.h).
#pragma once

#include <optional>

#include "print/printer_port.h"

namespace sumcheck {

inline constexpr PrinterStatus kTimedOut{false, false, true};
inline constexpr PrinterStatus kIoError{false, true, false};

constexpr bool failed(PrinterStatus s) {
  return printer_error_number(s) != 0;
}

// `s` when it is a failure, else `otherwise`.
constexpr PrinterStatus or_else(PrinterStatus s, PrinterStatus otherwise) {
  return failed(s) ? s : otherwise;
}

// How a job stands.
enum class JobState {
  Pending,     // waiting its turn: jobs ahead of it, or a printer that takes it later
  Held,        // held back until someone lets it go
  Processing,  // printing
  Stopped,     // stopped by the spooler
  Completed,   // printed
  Cancelled,   // cancelled, by someone else than the program
  Aborted,     // given up by the spooler or the printer
  Gone,        // left the queue without saying how: printed
};

// True for a job that has come to its end of its own: nothing is left to
// cancel.
constexpr bool job_over(JobState s) {
  return s == JobState::Completed || s == JobState::Cancelled || s == JobState::Aborted ||
         s == JobState::Gone;
}

// One look at the job and its printer.
struct JobLook {
  JobState job = JobState::Pending;
  bool printer_stopped = false;  // the queue prints nothing now (stopped, paused)
  PrinterStatus fault;           // a fault the printer tells that it did not tell before the job
  PrinterStatus since_job;       // what it told since the job began, remarks included
  PrinterStatus told;            // all it tells, what it told before the job and remarks included
};

// How the job stands: nothing while the program watches on, else how it
// ended. Printed (no flag set) when the spooler says so and the printer
// told of no fault meanwhile. A fault, a job that failed, or a stopped
// queue is an error at once. When `out_of_time`, a job still waiting its
// turn or printing in a queue that tells of no fault is the spooler's: it
// counts as printed; a job held back is a time-out.
std::optional<PrinterStatus> judge_job(const JobLook& look, bool out_of_time);

}  // namespace sumcheck
