/*
 * Checks how printer reasons, IPP status codes and whole job views become error numbers, then how
 * the port behaves when no printer answers. The first three tests are tables over functions
 * without state, so they need no spooler. The last two drive SpoolerPrinterPort itself, using a
 * loopback port with no listener, and cover a report without bytes and a failure on the first
 * byte.
 */
#include "platform/posix/spooler_printer.h"

#include <arpa/inet.h>
#include <cups/ipp.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace sumcheck {
namespace {

using Reasons = std::vector<std::string>;

// Reasons match by how they begin or end, and the media-empty and media-needed prefixes are tried
// before the "-error" suffix: "media-empty-error" is 27, while "cover-open-error" is 57. Every
// reason is looked at, so the last row sets both flags and printer_error_number has to put paper
// first.
TEST(SpoolerStatus, StateReasonsToPrinterStatus) {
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
    EXPECT_EQ(printer_error_number(status_from_reasons(c.reasons, c.remarks)), c.error_number);
  }
}

// Codes in the success range give 0, those listed as document or device faults give 57, and
// whatever else is refused falls to the default, 24. A code newly treated as an I/O error needs
// its own case there.
TEST(SpoolerStatus, RefusedRequestToPrinterStatus) {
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

// The rows follow the order of checks in judge_job: completed, then canceled or aborted, then
// stopped, then new reasons, then the time limit. The completed row with old remarks is out of
// time and still gives 0, because completion is checked first and its one new reason,
// "media-low-report", is no fault.
TEST(SpoolerStatus, JobJudgedByItsStateThenByWhatThePrinterTells) {
  constexpr int kPending = IPP_JSTATE_PENDING, kHeld = IPP_JSTATE_HELD, kProcessing = IPP_JSTATE_PROCESSING,
                kCanceled = IPP_JSTATE_CANCELED, kAborted = IPP_JSTATE_ABORTED,
                kCompleted = IPP_JSTATE_COMPLETED;
  constexpr int kIdle = IPP_PSTATE_IDLE, kBusy = IPP_PSTATE_PROCESSING, kStopped = IPP_PSTATE_STOPPED;
  // Given as both `now` and `before`, this leaves no new reason, so a printing job waits on. Once
  // time is up all reasons count, old ones too, and the answer is 27 instead of 24.
  const Reasons stale_paper{"media-empty-error"};
  const struct {
    const char* what;
    SpoolerView now;
    // Reasons are compared as whole strings: "media-empty-warning" is new even when
    // "media-empty-report" was there before.
    Reasons before;
    bool out_of_time;
    // Kept apart from 0, which means the job printed.
    int error_number;  // -1: still waiting
  } cases[] = {
      {"completed", {kCompleted, kIdle, {}}, {}, false, 0},
      {"completed under the printer's old remarks",
       {kCompleted, kIdle, {"media-empty-report", "media-low-report"}},
       {"media-empty-report"},
       true,
       0},
      {"completed, but the printer told of a jam meanwhile",
       {kCompleted, kIdle, {"media-jam-report"}},
       {},
       false,
       57},
      {"completed, but the printer ran out of paper meanwhile",
       {kCompleted, kIdle, {"media-empty-report"}},
       {},
       false,
       27},
      {"pending", {kPending, kIdle, {}}, {}, false, -1},
      {"printing", {kProcessing, kBusy, {"cups-waiting-for-job-completed"}}, {}, false, -1},
      {"printing under a queue's old reason", {kProcessing, kBusy, stale_paper}, stale_paper, false, -1},
      {"printing, a remark appears", {kProcessing, kBusy, {"media-empty-report"}}, {}, false, -1},
      {"waiting for paper",
       {kProcessing, kBusy, {"media-empty-warning", "media-needed-warning"}},
       {"media-empty-report"},
       false,
       27},
      {"a jam appears", {kProcessing, kBusy, {"media-jam-error"}}, {}, false, 57},
      {"aborted out of paper", {kAborted, kIdle, {"media-empty-report"}}, {}, false, 27},
      {"aborted after a jam", {kAborted, kIdle, {"media-jam-report"}}, {}, false, 57},
      {"aborted", {kAborted, kIdle, {}}, {}, false, 57},
      {"cancelled at the printer", {kCanceled, kIdle, {}}, {}, false, 57},
      {"the queue stopped out of paper",
       {kPending, kStopped, {"media-empty-error", "paused"}},
       {},
       false,
       27},
      {"the queue stopped", {kPending, kStopped, {"paused"}}, {}, false, 24},
      {"held, out of time", {kHeld, kIdle, {}}, {}, true, 24},
      {"held under an old reason, out of time", {kHeld, kIdle, stale_paper}, stale_paper, true, 27},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::optional<PrinterStatus> verdict = judge_job(c.now, c.before, c.out_of_time);
    EXPECT_EQ(verdict ? printer_error_number(*verdict) : -1, c.error_number);
  }
}

// A loopback port that nothing listens on.
int unused_port() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  // The port stays zero, which asks bind for any free one; getsockname then reads back which it
  // was.
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof a;
  EXPECT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  EXPECT_EQ(::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &length), 0);
  ::close(fd);
  // The port is held in network byte order: 8080 would read as 36895 on a little-endian machine
  // without ntohs.
  return ntohs(a.sin_port);
}

TEST(SpoolerPrinter, NothingToPrintIsNoJobAndNoError) {
  SpoolerPrinterPort port(
      {PrinterChoice::Kind::Uri, "ipp://127.0.0.1:" + std::to_string(unused_port()) + "/x"});
  // finish() returns before start() when no byte was sent. Had it tried to connect, this address
  // would have given 24.
  EXPECT_EQ(printer_error_number(port.finish()), 0);
}

TEST(SpoolerPrinter, APrinterThatCannotBeReachedFailsTheFirstByteAndEveryOneAfter) {
  const std::vector<std::string> uris{"ipp://127.0.0.1:" + std::to_string(unused_port()) + "/ipp/print",
                                      "ipp://"};
  for (const std::string& uri : uris) {
    SCOPED_TRACE(uri);
    SpoolerPrinterPort port({PrinterChoice::Kind::Uri, uri});
    // start() fails and end() stores the status, which the next two calls return without another
    // attempt. They must check ended_ first, since the failed session has no connection to write
    // to. No job was created, so there is nothing to cancel.
    EXPECT_EQ(printer_error_number(port.send('x')), 24);
    EXPECT_EQ(printer_error_number(port.send('y')), 24);
    EXPECT_EQ(printer_error_number(port.finish()), 24);
  }
}

}  // namespace
}  // namespace sumcheck
