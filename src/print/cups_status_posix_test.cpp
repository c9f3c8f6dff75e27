/*
 * Table-driven checks of the rules that read a print server's answers. Three of the four tables
 * expect error numbers from printer_error_number, so they cover both which flags are set and which
 * flag wins: 27 for out of paper, 57 for an I/O error, 24 for a time-out, 0 for none. The job
 * table also passes through judge_job, and the last table compares URIs.
 */
#include "print/cups_status_posix.h"

#include <cups/ipp.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace sumcheck {
namespace {

using Reasons = std::vector<std::string>;

// The row with toner, offline, paused and waiting reasons gives 0 even with remarks counted, since
// none of them has a media-empty, media-needed or media-jam prefix or ends in -error.
TEST(CupsStatus, StateReasonsToPrinterStatus) {
  const struct {
    Reasons reasons;
    bool remarks;
    int error_number;
  } cases[] = {
      {{}, true, 0},
      {{"media-empty-error"}, false, 27},
      {{"media-needed-warning"}, false, 27},
      {{"media-empty"}, false, 27},
      {{"media-empty-report"}, false, 0},  // only a remark...
      {{"media-empty-report"}, true, 27},  // ...that says why a job failed
      {{"media-jam-warning"}, false, 57},
      {{"media-jam-report"}, true, 57},
      {{"cover-open-error"}, false, 57},
      {{"toner-low-warning", "offline-report", "paused", "cups-waiting-for-job-completed"}, true, 0},
      {{"media-low-report", "media-jam-error", "media-needed-error"}, false, 27},  // paper first
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.reasons) + (c.remarks ? " with remarks" : ""));
    // A status can carry two flags: in the last row the jam sets io_error and the needed media
    // sets out_of_paper, and the number shows which one wins.
    EXPECT_EQ(printer_error_number(status_from_reasons(c.reasons, c.remarks)), c.error_number);
  }
}

// The codes that give 24 are not named in the switch and reach its default; the three that give 57
// are named there. Adding a code to the switch therefore moves it from 24 to 57.
TEST(CupsStatus, RefusedRequestToPrinterStatus) {
  const struct {
    ipp_status_t status;
    int error_number;
  } cases[] = {
      {IPP_STATUS_OK, 0},
      {IPP_STATUS_OK_IGNORED_OR_SUBSTITUTED, 0},
      {IPP_STATUS_ERROR_NOT_FOUND, 24},
      {IPP_STATUS_ERROR_NOT_ACCEPTING_JOBS, 24},
      {IPP_STATUS_ERROR_BUSY, 24},
      {IPP_STATUS_ERROR_NOT_AUTHORIZED, 24},
      {IPP_STATUS_ERROR_SERVICE_UNAVAILABLE, 24},
      {IPP_STATUS_ERROR_INTERNAL, 24},
      {IPP_STATUS_ERROR_DOCUMENT_FORMAT_NOT_SUPPORTED, 57},
      {IPP_STATUS_ERROR_DOCUMENT_UNPRINTABLE, 57},
      {IPP_STATUS_ERROR_DEVICE, 57},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(ippErrorString(c.status));
    EXPECT_EQ(printer_error_number(status_from_ipp_status(c.status)), c.error_number);
  }
}

// Each row is one look at a job. A new media-empty-report leaves a processing job waiting (-1) but
// makes 27 of a completed or aborted one: the look's fault leaves remarks out, while since_job
// counts them.
TEST(CupsStatus, AJobIsJudgedByItsStateThenByTheReasonsItsPrinterGaveSinceTheJobBegan) {
  constexpr int kPending = IPP_JSTATE_PENDING, kHeld = IPP_JSTATE_HELD, kProcessing = IPP_JSTATE_PROCESSING,
                kCanceled = IPP_JSTATE_CANCELED, kAborted = IPP_JSTATE_ABORTED,
                kCompleted = IPP_JSTATE_COMPLETED;
  constexpr int kIdle = IPP_PSTATE_IDLE, kBusy = IPP_PSTATE_PROCESSING, kStopped = IPP_PSTATE_STOPPED;
  // Given as both `now` and `before`, this reason is filtered out of fault and since_job but stays
  // in told. So the processing row goes on waiting, while the held row at the limit gives 27 where
  // a held job without reasons gives 24.
  const Reasons stale_paper{"media-empty-error"};
  const struct {
    const char* what;
    int job_state, printer_state;
    // `before` holds the reasons that stood before the job. In the "waiting for paper" row it has
    // media-empty-report, yet both warnings in `now` are new, because they are different strings.
    Reasons now, before;
    // At the limit a pending or processing job without a fault gives 0, as it is left to the
    // spooler; a held one gives 24.
    bool out_of_time;
    int error_number;  // -1: still waiting
  } cases[] = {
      {"completed", kCompleted, kIdle, {}, {}, false, 0},
      {"completed under the printer's old remarks",
       kCompleted,
       kIdle,
       {"media-empty-report", "media-low-report"},
       {"media-empty-report"},
       true,
       0},
      {"completed, but the printer told of a jam meanwhile",
       kCompleted,
       kIdle,
       {"media-jam-report"},
       {},
       false,
       57},
      {"completed, but the printer ran out of paper meanwhile",
       kCompleted,
       kIdle,
       {"media-empty-report"},
       {},
       false,
       27},
      {"pending", kPending, kIdle, {}, {}, false, -1},
      {"printing", kProcessing, kBusy, {"cups-waiting-for-job-completed"}, {}, false, -1},
      {"printing under a queue's old reason", kProcessing, kBusy, stale_paper, stale_paper, false, -1},
      {"printing, a remark appears", kProcessing, kBusy, {"media-empty-report"}, {}, false, -1},
      {"waiting for paper",
       kProcessing,
       kBusy,
       {"media-empty-warning", "media-needed-warning"},
       {"media-empty-report"},
       false,
       27},
      {"a jam appears", kProcessing, kBusy, {"media-jam-error"}, {}, false, 57},
      {"aborted out of paper", kAborted, kIdle, {"media-empty-report"}, {}, false, 27},
      {"aborted after a jam", kAborted, kIdle, {"media-jam-report"}, {}, false, 57},
      {"aborted", kAborted, kIdle, {}, {}, false, 57},
      {"cancelled at the printer", kCanceled, kIdle, {}, {}, false, 57},
      {"the queue stopped out of paper", kPending, kStopped, {"media-empty-error", "paused"}, {}, false, 27},
      {"the queue stopped", kPending, kStopped, {"paused"}, {}, false, 24},
      {"behind other jobs at the limit: the spooler's", kPending, kBusy, {}, {}, true, 0},
      {"waiting for a printer that does not answer, at the limit",
       kPending,
       kIdle,
       {"offline-report"},
       {},
       true,
       0},
      {"printing at the limit", kProcessing, kBusy, {"media-low-report"}, {}, true, 0},
      {"held, out of time", kHeld, kIdle, {}, {}, true, 24},
      {"held under an old reason, out of time", kHeld, kIdle, stale_paper, stale_paper, true, 27},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::optional<PrinterStatus> verdict =
        judge_job(look_from_ipp(c.job_state, c.printer_state, c.now, c.before), c.out_of_time);
    // judge_job returns an empty optional while the job is undecided; -1 stands for that, so one
    // column can hold both outcomes.
    EXPECT_EQ(verdict ? printer_error_number(*verdict) : -1, c.error_number);
  }
}

// The length limit is tested on both sides: 127 bytes pass, 128 do not. The letter ü is the two
// bytes C3 BC and becomes %C3%BC, and a percent sign becomes %25, so a name's own % cannot be read
// as the start of an escape.
TEST(CupsStatus, AQueuesNameIsTakenOnlyAsTheServerWouldTakeIt) {
  const struct {
    std::string name;
    std::string uri;  // empty: no queue can have that name
  } cases[] = {
      {"office", "ipp://localhost/printers/office"},
      {"HP_LaserJet_4.0", "ipp://localhost/printers/HP_LaserJet_4.0"},
      {"Büro-2", "ipp://localhost/printers/B%C3%BCro-2"},
      {"a%b&c", "ipp://localhost/printers/a%25b%26c"},
      {std::string(127, 'q'), "ipp://localhost/printers/" + std::string(127, 'q')},
      {std::string(128, 'q'), ""},
      {std::string(999, 'a'), ""},
      {[] {
         std::string s;
         // Two bytes a letter in UTF-8, 800 in all: refused for the length, since the letter
         // itself could be encoded.
         for (int i = 0; i < 400; ++i) s += "ä";
         return s;
       }(),
       ""},
      {"", ""},
      {"two words", ""},
      {"tab\there", ""},
      {"a#b", ""},
      {"a?b", ""},
      {"a\\b", ""},
      {"it's", ""},
  };
  for (const auto& c : cases) {
    // Cut short, so that a failure in one of the long rows stays readable.
    SCOPED_TRACE(c.name.substr(0, 40));
    EXPECT_EQ(queue_uri(c.name), c.uri);
  }
}

}  // namespace
}  // namespace sumcheck
