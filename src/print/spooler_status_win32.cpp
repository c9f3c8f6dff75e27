#include "print/spooler_status_win32.h"

#include <winspool.h>

namespace sumcheck {

PrinterStatus status_from_printer(DWORD status, DWORD attributes) {
  PrinterStatus s;
  s.out_of_paper = (status & PRINTER_STATUS_PAPER_OUT) != 0;
  s.io_error =
      (status & (PRINTER_STATUS_ERROR | PRINTER_STATUS_PAPER_JAM | PRINTER_STATUS_PAPER_PROBLEM |
                 PRINTER_STATUS_DOOR_OPEN | PRINTER_STATUS_NO_TONER | PRINTER_STATUS_USER_INTERVENTION |
                 PRINTER_STATUS_OUTPUT_BIN_FULL | PRINTER_STATUS_PAGE_PUNT)) != 0;
  s.timed_out = (status & (PRINTER_STATUS_PAUSED | PRINTER_STATUS_OFFLINE | PRINTER_STATUS_NOT_AVAILABLE |
                           PRINTER_STATUS_PENDING_DELETION | PRINTER_STATUS_SERVER_UNKNOWN)) != 0 ||
                (attributes & PRINTER_ATTRIBUTE_WORK_OFFLINE) != 0;
  return s;
}

JobLook look_from_job(DWORD status, PrinterStatus printer) {
  PrinterStatus job;
  job.out_of_paper = (status & JOB_STATUS_PAPEROUT) != 0;
  job.io_error = (status & (JOB_STATUS_ERROR | JOB_STATUS_BLOCKED_DEVQ | JOB_STATUS_USER_INTERVENTION)) != 0;
  job.timed_out = (status & JOB_STATUS_OFFLINE) != 0;
  PrinterStatus told = printer;
  told.out_of_paper |= job.out_of_paper;
  told.io_error |= job.io_error;
  told.timed_out |= job.timed_out;
  JobLook look;
  // The spooler's states are live: what it tells now is news of this job.
  look.fault = look.since_job = look.told = told;
  const bool printed = (status & (JOB_STATUS_PRINTED | JOB_STATUS_COMPLETE)) != 0;
  const bool deleted = (status & (JOB_STATUS_DELETING | JOB_STATUS_DELETED)) != 0;
  if (printed) {
    look.job = JobState::Completed;
  } else if (deleted) {
    look.job = JobState::Aborted;
  } else if ((status & JOB_STATUS_PAUSED) != 0) {
    look.job = JobState::Held;
  } else if ((status & JOB_STATUS_PRINTING) != 0) {
    look.job = JobState::Processing;
  } else {
    look.job = JobState::Pending;
  }
  return look;
}

PrinterStatus status_from_spooler_error(DWORD error) {
  switch (error) {
    case ERROR_OUT_OF_PAPER: return {true, false, false};
    case ERROR_INVALID_PRINTER_NAME:
    case ERROR_PRINTER_DELETED:
    case ERROR_NOT_READY:
    case ERROR_SEM_TIMEOUT:
    case ERROR_TIMEOUT:
    case ERROR_ACCESS_DENIED:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
    case RPC_S_SERVER_UNAVAILABLE:
      return kTimedOut;  // no printer takes the job
    // The job was cancelled or failed, or its printer's driver takes no RAW
    // data: it cannot print what it is sent (as on Linux, a printer that
    // takes no plain text).
    default: return kIoError;
  }
}

}  // namespace sumcheck
