/*
 * Feeds Windows status bits and error codes to the functions that turn them into a
 * `PrinterStatus`, and compares the resulting error number with 0, 24, 27 or 57. No spooler is
 * called: the inputs are constants, so the tests need no printer. Printer and job states come as
 * bit masks that may hold several conditions at once, and the rows with combined bits pin down
 * which one wins.
 */
#include "print/spooler_status_win32.h"

#include <gtest/gtest.h>
#include <winspool.h>

namespace sumcheck {
namespace {

// Paper out wins over a jam or offline (27), and an open door over a pause (57, not 24). Busy,
// printing and warming up count as no error.
TEST(Win32Status, ThePrintersStateAsThePrintersThreeErrors) {
  const struct {
    // Working offline is an attribute, not a status bit, so the last row has status 0 and still
    // expects 24.
    DWORD status;
    DWORD attributes;
    int error_number;
  } cases[] = {
      {0, 0, 0},
      {PRINTER_STATUS_BUSY | PRINTER_STATUS_PRINTING | PRINTER_STATUS_WARMING_UP, 0, 0},
      {PRINTER_STATUS_PAPER_OUT, 0, 27},
      {PRINTER_STATUS_PAPER_OUT | PRINTER_STATUS_PAPER_JAM | PRINTER_STATUS_OFFLINE, 0, 27},
      {PRINTER_STATUS_PAPER_JAM, 0, 57},
      {PRINTER_STATUS_ERROR, 0, 57},
      {PRINTER_STATUS_DOOR_OPEN | PRINTER_STATUS_PAUSED, 0, 57},
      {PRINTER_STATUS_NO_TONER, 0, 57},
      {PRINTER_STATUS_PAUSED, 0, 24},
      {PRINTER_STATUS_OFFLINE, 0, 24},
      {PRINTER_STATUS_NOT_AVAILABLE, 0, 24},
      {PRINTER_STATUS_PENDING_DELETION, 0, 24},
      {0, PRINTER_ATTRIBUTE_WORK_OFFLINE, 24},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.status);
    EXPECT_EQ(printer_error_number(status_from_printer(c.status, c.attributes)), c.error_number);
  }
}

// The job's state through the rules both spoolers share: before and at
// the job limit (-1: the program watches on).
TEST(Win32Status, TheJobsStateJudgedByTheSpoolersRules) {
  const struct {
    DWORD status;
    int before_the_limit;
    int at_the_limit;
  } cases[] = {
      {0, -1, 0},  // waiting its turn behind other jobs: the spooler's at the limit
      {JOB_STATUS_SPOOLING, -1, 0},
      {JOB_STATUS_PRINTING, -1, 0},
      {JOB_STATUS_PAUSED, -1, 24},  // held back
      {JOB_STATUS_PRINTED, 0, 0},
      {JOB_STATUS_COMPLETE, 0, 0},
      {JOB_STATUS_PRINTED | JOB_STATUS_DELETING, 0, 0},
      {JOB_STATUS_PAPEROUT | JOB_STATUS_PRINTING, 27, 27},
      {JOB_STATUS_PAPEROUT | JOB_STATUS_ERROR, 27, 27},
      {JOB_STATUS_ERROR, 57, 57},
      {JOB_STATUS_BLOCKED_DEVQ, 57, 57},
      {JOB_STATUS_USER_INTERVENTION, 57, 57},
      {JOB_STATUS_DELETING, 57, 57},  // deleted before it printed
      {JOB_STATUS_DELETED, 57, 57},
      {JOB_STATUS_OFFLINE, 24, 24},
      {JOB_STATUS_ERROR | JOB_STATUS_PRINTED, 57, 57},  // "printed" never hides an error
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.status);
    // Each row is judged twice: a paused job gives no verdict with `false`, then 24 with `true`.
    for (const bool out_of_time : {false, true}) {
      // The empty printer status adds no trouble of its own, so the job's bits alone decide.
      const std::optional<PrinterStatus> verdict = judge_job(look_from_job(c.status, {}), out_of_time);
      // An absent verdict becomes -1 because 0 is already a verdict, that of no error.
      EXPECT_EQ(verdict ? printer_error_number(*verdict) : -1,
                out_of_time ? c.at_the_limit : c.before_the_limit);
    }
  }
  // A paused printer stops a waiting job at once; one out of paper too.
  EXPECT_EQ(printer_error_number(
                *judge_job(look_from_job(0, status_from_printer(PRINTER_STATUS_PAUSED, 0)), false)),
            24);
  // Job status 0 alone gives no verdict before the limit, so the 27 can only come from the
  // printer's state.
  EXPECT_EQ(printer_error_number(
                *judge_job(look_from_job(0, status_from_printer(PRINTER_STATUS_PAPER_OUT, 0)), false)),
            27);
}

// `Win32Spooler` sends failures of opening, starting, writing and ending through this mapping,
// except an invalid name on opening, which `find_printer` answers itself with an empty result.
TEST(Win32Status, ASpoolerCallThatFailedAsThePrintersThreeErrors) {
  EXPECT_EQ(printer_error_number(status_from_spooler_error(ERROR_INVALID_PRINTER_NAME)), 24);
  EXPECT_EQ(printer_error_number(status_from_spooler_error(ERROR_PRINT_CANCELLED)), 57);
  EXPECT_EQ(printer_error_number(status_from_spooler_error(ERROR_INVALID_DATATYPE)), 57);
  EXPECT_EQ(printer_error_number(status_from_spooler_error(ERROR_OUT_OF_PAPER)), 27);
}

}  // namespace
}  // namespace sumcheck
