#include "print/cups_session_posix.h"

#include <sys/socket.h>

#include <cerrno>
#include <cstring>
#include <string_view>

#include "os/unique_fd_posix.h"
#include "print/cups_library_posix.h"
#include "print/cups_status_posix.h"
#include "print/ran_clock_posix.h"

namespace sumcheck {

namespace {

// Plain text: a queue without a driver (raw) hands it to its device byte for
// byte, and a driverless printer's queue turns it into pages of text. Raw
// data would reach such a printer as a document it cannot print, yet the
// queue would call the job completed.
constexpr const char* kDocumentFormat = "text/plain";

// How often one request is sent again when its answer asks for that (a
// redirect, a login, encryption).
constexpr int kMaxTries = 4;

// The library, once find_printer has found it there.
const CupsLibrary& cups() {
  return *cups_library();
}

bool refused(ipp_status_t status) {
  return status > IPP_STATUS_OK_EVENTS_COMPLETE;
}

// The keywords of an attribute of an answer; "none" is none.
std::vector<std::string> keywords(ipp_t* answer, const char* name) {
  std::vector<std::string> out;
  ipp_attribute_t* a = cups().ippFindAttribute(answer, name, IPP_TAG_KEYWORD);
  for (int i = 0; a != nullptr && i < cups().ippGetCount(a); ++i) {
    const char* k = cups().ippGetString(a, i, nullptr);
    if (k != nullptr && std::strcmp(k, "none") != 0) out.emplace_back(k);
  }
  return out;
}

int enum_value(ipp_t* answer, const char* name) {
  ipp_attribute_t* a = cups().ippFindAttribute(answer, name, IPP_TAG_ENUM);
  return a != nullptr ? cups().ippGetInteger(a, 0) : 0;
}

struct IppDelete {
  void operator()(ipp_t* ipp) const { cups().ippDelete(ipp); }
};
using Answer = std::unique_ptr<ipp_t, IppDelete>;

// A job's printer never asks the user for a password in the middle of the
// report: a printer that wants one refuses the job.
const char* no_password(const char*, http_t*, const char*, const char*, void*) {
  return nullptr;
}

int milliseconds_left(const SpoolerWait& wait) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(wait.until - ran_now());
  return static_cast<int>(std::max<std::chrono::milliseconds::rep>(1, left.count()));
}

// Whether the process lacks what asking a spooler takes: a descriptor or
// two (the library's files, a socket), or the memory for them. Asked after
// a step failed, it tells a spooler that could not be asked from one that
// is not there; neither libcups nor the loader keeps errno for that.
bool short_of_resources() {
  const UniqueFd first(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  const UniqueFd second(first ? ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0) : -1);
  if (first && second) return false;
  return errno == EMFILE || errno == ENFILE || errno == ENOMEM || errno == ENOBUFS;
}

}  // namespace

struct CupsSession::State {
  http_t* http = nullptr;
  cups_dest_t* dest = nullptr;
  cups_dinfo_t* info = nullptr;
  std::string printer_uri;
  std::string resource;
  int job_id = 0;
  bool answering = true;  // the other side answered the last request
  SpoolerClock::time_point until;
  std::vector<std::string> reasons_before;

  State() = default;
  State(const State&) = delete;
  State& operator=(const State&) = delete;
  ~State() {
    if (info != nullptr) cups().cupsFreeDestInfo(info);
    if (dest != nullptr) cups().cupsFreeDests(1, dest);
    if (http != nullptr) cups().httpClose(http);
  }

  // libcups asks, each quarter second that a wait brings nothing, whether
  // to wait on.
  static int keep_waiting(http_t*, void* state) {
    return ran_now() < static_cast<State*>(state)->until ? 1 : 0;
  }

  void hold(http_t* connection) {
    http = connection;
    cups().httpSetTimeout(http, 0.25, keep_waiting, this);
  }

  // Notes the deadline of the calls to come; false when the connection is
  // not there to use.
  bool ready(const SpoolerWait& wait) {
    until = wait.until;
    return http != nullptr;
  }

  // How the last request went: libcups's last word, unless no one answered
  // it (libcups then leaves the word of the request before).
  ipp_status_t last_status() {
    answering = cups().httpGetStatus(http) != HTTP_STATUS_ERROR;
    return answering ? cups().cupsLastError() : IPP_STATUS_ERROR_SERVICE_UNAVAILABLE;
  }

  ipp_t* request(ipp_op_t operation) const {
    ipp_t* r = cups().ippNewRequest(operation);
    cups().ippAddString(r, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, printer_uri.c_str());
    cups().ippAddString(r, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr,
                        cups().cupsUser());
    return r;
  }

  // Sends `r` (and deletes it) and reads the answer as cupsDoRequest does,
  // within bounds: cupsDoRequest sends a request again for every redirect,
  // for ever; here an answer that asks for the request again (a redirect,
  // a login, encryption) is followed at most kMaxTries times, every try
  // inside the one deadline.
  Answer ask(ipp_t* r, const SpoolerWait& wait, ipp_status_t& status) {
    until = wait.until;
    Answer answer;
    http_status_t http_status = HTTP_STATUS_ERROR;
    for (int tries = 0; tries < kMaxTries && ran_now() < until; ++tries) {
      http_status = cups().cupsSendRequest(http, r, resource.c_str(), cups().ippLength(r));
      if (http_status == HTTP_STATUS_CONTINUE || http_status == HTTP_STATUS_OK) {
        answer.reset(cups().cupsGetResponse(http, resource.c_str()));
        http_status = cups().httpGetStatus(http);
      }
      const bool try_again =
          http_status == HTTP_STATUS_UNAUTHORIZED || http_status == HTTP_STATUS_UPGRADE_REQUIRED ||
          (http_status >= HTTP_STATUS_MULTIPLE_CHOICES && http_status < HTTP_STATUS_BAD_REQUEST);
      if (answer != nullptr || !try_again) break;
      cups().httpFlush(http);
    }
    cups().ippDelete(r);
    answering = http_status != HTTP_STATUS_ERROR;
    status = cups().cupsLastError();
    if (answer == nullptr && !refused(status)) status = IPP_STATUS_ERROR_SERVICE_UNAVAILABLE;
    return answer;
  }
};

CupsSession::CupsSession(PrinterChoice choice) : choice_(std::move(choice)) {}

CupsSession::~CupsSession() = default;

// The steps of finding the printer: the library, the destination and the
// connection, then the printer's state.
// A step that failed for want of a resource of the program's own is an
// error of the report, never a printer that is not there (a name that may
// also be a path would become a file).
Spooler::Printer CupsSession::find_printer(const SpoolerWait& wait) {
  const Printer not_asked{true, kTimedOut};
  if (cups_library() == nullptr) {
    return short_of_resources() ? not_asked : Printer{};  // no spooler's library: no spooler to ask
  }
  cups().cupsSetPasswordCB2(no_password, nullptr);
  s_ = std::make_unique<State>();
  s_->until = wait.until;
  if (!reach_destination(wait)) return short_of_resources() ? not_asked : Printer{};
  return check_printer(wait);
}

// A queue is named, and asked for, on the print server that CUPS_SERVER or
// the client's configuration names, over a connection of the port's own:
// cupsConnectDest would dial the queue's own printer URI instead, which
// ignores CUPS_SERVER. Nor is a queue looked up by cupsGetNamedDest: for a
// name the server does not know it goes on to browse the network for a
// printer of that name over a connection of its own, and the printer's
// state is asked for anyway.
bool CupsSession::reach_destination(const SpoolerWait& wait) {
  switch (choice_.kind) {
    case PrinterChoice::Kind::Uri: return use_destination(nullptr, choice_.name) && connect_to_printer(wait);
    case PrinterChoice::Kind::Default: {
      // The destination lp would choose: LPDEST, PRINTER, lpoptions, then the
      // server's default, which only this call knows to ask for in that order.
      if (!connect_to_server(wait)) return false;
      cups_dest_t* chosen = cups().cupsGetNamedDest(s_->http, nullptr, nullptr);
      if (chosen == nullptr) return false;  // no printer is set up at all
      const std::string name = chosen->name;
      cups().cupsFreeDests(1, chosen);
      return use_queue(name);
    }
    default: return use_queue(choice_.name) && connect_to_server(wait);
  }
}

bool CupsSession::connect_to_server(const SpoolerWait& wait) {
  if (s_->http != nullptr) return true;
  http_t* http = cups().httpConnect2(cups().cupsServer(), cups().ippPort(), nullptr, AF_UNSPEC,
                                     cups().cupsEncryption(), 1, milliseconds_left(wait), nullptr);
  if (http == nullptr) return false;
  s_->hold(http);
  return true;
}

// A printer named by its URI is dialled as the URI says, with the
// encryption of its scheme. A connection that failed may come back all the
// same, without a socket.
bool CupsSession::connect_to_printer(const SpoolerWait& wait) {
  char resource[1024];
  http_t* http = cups().cupsConnectDest(s_->dest, CUPS_DEST_FLAGS_DEVICE, milliseconds_left(wait), nullptr,
                                        resource, sizeof resource, nullptr, nullptr);
  if (http == nullptr) return false;
  s_->hold(http);
  if (cups().httpGetFd(http) < 0) return false;
  s_->resource = resource;
  return true;
}

// The destination for the server's queue `name`; false when no queue can
// have that name.
bool CupsSession::use_queue(const std::string& name) {
  const std::string uri = queue_uri(name);
  if (uri.empty()) return false;
  s_->resource = uri.substr(std::string_view("ipp://localhost").size());
  return use_destination(name.c_str(), uri);
}

// The destination of the printer at `uri`, named `name` (or after the URI).
// It says its printer URI as a queue of the server says it: without it
// cupsCopyDestInfo takes the URI for a network printer's and has the
// machine's print server make a temporary queue for it.
bool CupsSession::use_destination(const char* name, const std::string& uri) {
  if (s_->dest != nullptr) cups().cupsFreeDests(1, s_->dest);
  s_->dest = cups().cupsGetDestWithURI(name, uri.c_str());
  if (s_->dest == nullptr) return false;
  s_->dest->num_options =
      cups().cupsAddOption("printer-uri-supported", uri.c_str(), s_->dest->num_options, &s_->dest->options);
  s_->printer_uri = uri;
  return true;
}

// Before the job only the printer's state counts: a queue keeps the
// reasons its device gave last until a later job clears them. Asked by
// hand: what cupsCopyDestInfo brings has no call that reads a printer's
// state, and it sleeps through a busy answer; asked first, this request
// also finds a printer that only redirects.
Spooler::Printer CupsSession::check_printer(const SpoolerWait& wait) {
  State& s = *s_;
  static const char* const kAttributes[] = {"printer-state", "printer-state-reasons",
                                            "printer-is-accepting-jobs", "document-format-supported"};
  ipp_t* r = s.request(IPP_OP_GET_PRINTER_ATTRIBUTES);
  cups().ippAddStrings(r, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", 4, nullptr,
                       kAttributes);
  ipp_status_t status = IPP_STATUS_OK;
  const Answer printer = s.ask(r, wait, status);
  if (status == IPP_STATUS_ERROR_NOT_FOUND) return {};  // no printer of that name
  if (printer == nullptr || refused(status)) return {true, status_from_ipp_status(status)};
  ipp_attribute_t* accepting =
      cups().ippFindAttribute(printer.get(), "printer-is-accepting-jobs", IPP_TAG_BOOLEAN);
  if (enum_value(printer.get(), "printer-state") == IPP_PSTATE_STOPPED ||
      (accepting != nullptr && cups().ippGetBoolean(accepting, 0) == 0)) {
    return {true, kTimedOut};
  }
  ipp_attribute_t* formats =
      cups().ippFindAttribute(printer.get(), "document-format-supported", IPP_TAG_MIMETYPE);
  if (formats != nullptr && cups().ippContainsString(formats, kDocumentFormat) == 0) return {true, kIoError};
  s.reasons_before = keywords(printer.get(), "printer-state-reasons");
  // What the destination-job calls below need of the printer (should it
  // sleep through a busy answer, the helper's deadline holds all the same).
  s.info = cups().cupsCopyDestInfo(s.http, s.dest);
  if (s.info == nullptr) return {true, or_else(status_from_ipp_status(s.last_status()), kTimedOut)};
  return {true, {}};
}

Spooler::Job CupsSession::create_job(const SpoolerWait& wait) {
  if (!s_->ready(wait)) return {kTimedOut};
  int id = 0;
  cups().cupsCreateDestJob(s_->http, s_->dest, s_->info, &id, SpoolerPrinterPort::kJobName, 0, nullptr);
  const ipp_status_t status = s_->last_status();
  if (status == IPP_STATUS_ERROR_BUSY) return {kTimedOut, true};
  if (refused(status)) return {status_from_ipp_status(status)};
  if (id == 0) return {kTimedOut};
  s_->job_id = id;
  return {};
}

PrinterStatus CupsSession::start_document(const SpoolerWait& wait) {
  if (!s_->ready(wait)) return kTimedOut;
  const http_status_t sending = cups().cupsStartDestDocument(
      s_->http, s_->dest, s_->info, s_->job_id, SpoolerPrinterPort::kJobName, kDocumentFormat, 0, nullptr, 1);
  return sending == HTTP_STATUS_CONTINUE ? PrinterStatus{} : document_refused(wait);
}

PrinterStatus CupsSession::write(unsigned char byte, const SpoolerWait& wait) {
  if (!s_->ready(wait)) return kTimedOut;
  const char c = static_cast<char>(byte);
  // The other side has answered before the end, or has gone.
  if (cups().cupsWriteRequestData(s_->http, &c, 1) != HTTP_STATUS_CONTINUE) return document_refused(wait);
  return {};
}

// The answer to a document that did not go through: why it was refused,
// or no answer at all, a time-out.
PrinterStatus CupsSession::document_refused(const SpoolerWait& wait) {
  s_->until = wait.until;
  cups().cupsFinishDestDocument(s_->http, s_->dest, s_->info);
  return or_else(status_from_ipp_status(s_->last_status()), kTimedOut);
}

PrinterStatus CupsSession::end_document(const SpoolerWait& wait) {
  if (!s_->ready(wait)) return kTimedOut;
  cups().cupsFinishDestDocument(s_->http, s_->dest, s_->info);
  return status_from_ipp_status(s_->last_status());
}

// No destination-job call tells how a job stands: the job's and its
// printer's state are asked for by hand.
Spooler::Look CupsSession::look_at_job(const SpoolerWait& wait) {
  if (!s_->ready(wait)) return {kTimedOut, {}};
  State& s = *s_;
  static const char* const kJobAttributes[] = {"job-state", "job-printer-state-reasons"};
  static const char* const kPrinterAttributes[] = {"printer-state", "printer-state-reasons"};
  ipp_status_t status = IPP_STATUS_OK;
  ipp_t* r = s.request(IPP_OP_GET_JOB_ATTRIBUTES);
  cups().ippAddInteger(r, IPP_TAG_OPERATION, IPP_TAG_INTEGER, "job-id", s.job_id);
  cups().ippAddStrings(r, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", 2, nullptr,
                       kJobAttributes);
  const Answer job = s.ask(r, wait, status);
  if (job == nullptr || refused(status)) return {or_else(status_from_ipp_status(status), kTimedOut), {}};
  std::vector<std::string> reasons = keywords(job.get(), "job-printer-state-reasons");

  r = s.request(IPP_OP_GET_PRINTER_ATTRIBUTES);
  cups().ippAddStrings(r, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", 2, nullptr,
                       kPrinterAttributes);
  const Answer printer = s.ask(r, wait, status);
  if (printer == nullptr || refused(status)) return {or_else(status_from_ipp_status(status), kTimedOut), {}};
  for (std::string& k : keywords(printer.get(), "printer-state-reasons")) reasons.push_back(std::move(k));
  return {{},
          look_from_ipp(enum_value(job.get(), "job-state"), enum_value(printer.get(), "printer-state"),
                        reasons, s.reasons_before)};
}

// By hand too: cupsCancelDestJob first asks for the printer's whole
// description again (cupsCopyDestInfo), which sleeps through a busy answer.
void CupsSession::cancel_job(const SpoolerWait& wait, bool insist) {
  if (!s_->ready(wait) || s_->job_id == 0 || (!s_->answering && !insist)) return;
  ipp_status_t status = IPP_STATUS_OK;
  ipp_t* r = s_->request(IPP_OP_CANCEL_JOB);
  cups().ippAddInteger(r, IPP_TAG_OPERATION, IPP_TAG_INTEGER, "job-id", s_->job_id);
  s_->ask(r, wait, status);
}

}  // namespace sumcheck
