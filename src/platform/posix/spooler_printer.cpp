#include "platform/posix/spooler_printer.h"

#include <strings.h>

#include <algorithm>
#include <cstring>
#include <string_view>
#include <thread>

#include "platform/posix/cups_library.h"

namespace sumcheck {

namespace {

using Clock = std::chrono::steady_clock;

// Plain text: a queue without a driver (raw) hands it to its device byte for
// byte, and a driverless printer's queue turns it into pages of text. Raw
// data would reach such a printer as a document it cannot print, yet the
// queue would call the job completed.
constexpr const char* kDocumentFormat = "text/plain";

// The library, once start() has found it there.
const CupsLibrary& cups() {
  return *cups_library();
}

bool failed(PrinterStatus s) {
  return printer_error_number(s) != 0;
}

PrinterStatus or_else(PrinterStatus s, PrinterStatus otherwise) {
  return failed(s) ? s : otherwise;
}

constexpr PrinterStatus kTimedOut{false, false, true};
constexpr PrinterStatus kIoError{false, true, false};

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

// A request that came to nothing: refused for a reason, or not answered at
// all, which is a time-out.
PrinterStatus failure(const Answer& answer, ipp_status_t status) {
  return answer != nullptr ? status_from_ipp_status(status) : kTimedOut;
}

// A job's printer never asks the user for a password in the middle of the
// report: a printer that wants one refuses the job.
const char* no_password(const char*, http_t*, const char*, const char*, void*) {
  return nullptr;
}

}  // namespace

PrinterStatus status_from_reasons(const std::vector<std::string>& reasons, bool remarks) {
  PrinterStatus s;
  for (const std::string& r : reasons) {
    const std::string_view k(r);
    if (!remarks && k.ends_with("-report")) continue;
    if (k.starts_with("media-empty") || k.starts_with("media-needed")) {
      s.out_of_paper = true;
    } else if (k.starts_with("media-jam") || k.ends_with("-error")) {
      s.io_error = true;
    }
  }
  return s;
}

PrinterStatus status_from_ipp_status(int ipp_status) {
  if (!refused(static_cast<ipp_status_t>(ipp_status))) return {};
  switch (ipp_status) {
    case IPP_STATUS_ERROR_DOCUMENT_FORMAT_NOT_SUPPORTED:
    case IPP_STATUS_ERROR_COMPRESSION_NOT_SUPPORTED:
    case IPP_STATUS_ERROR_COMPRESSION_ERROR:
    case IPP_STATUS_ERROR_DOCUMENT_FORMAT_ERROR:
    case IPP_STATUS_ERROR_DOCUMENT_ACCESS:
    case IPP_STATUS_ERROR_DOCUMENT_PASSWORD:
    case IPP_STATUS_ERROR_DOCUMENT_PERMISSION:
    case IPP_STATUS_ERROR_DOCUMENT_SECURITY:
    case IPP_STATUS_ERROR_DOCUMENT_UNPRINTABLE:
    case IPP_STATUS_ERROR_DEVICE: return kIoError;
    default: return kTimedOut;
  }
}

std::optional<PrinterStatus> judge_job(const SpoolerView& now, const std::vector<std::string>& before,
                                       bool out_of_time) {
  std::vector<std::string> fresh;
  for (const std::string& r : now.reasons) {
    if (std::find(before.begin(), before.end(), r) == before.end()) fresh.push_back(r);
  }
  // A queue may call a job completed that its printer failed: a fault the
  // printer told of meanwhile, even as a remark, is never turned into a
  // success.
  if (now.job_state == IPP_JSTATE_COMPLETED) return status_from_reasons(fresh, true);
  // Once the job has failed, what the printer tells says why, remarks too.
  const PrinterStatus told = status_from_reasons(now.reasons, true);
  if (now.job_state == IPP_JSTATE_CANCELED || now.job_state == IPP_JSTATE_ABORTED) {
    return or_else(told, kIoError);
  }
  if (now.printer_state == IPP_PSTATE_STOPPED || now.job_state == IPP_JSTATE_STOPPED) {
    return or_else(told, kTimedOut);
  }
  const PrinterStatus news = status_from_reasons(fresh, false);
  if (failed(news)) return news;
  if (out_of_time) return or_else(told, kTimedOut);
  return std::nullopt;
}

struct SpoolerPrinterPort::Session {
  http_t* http = nullptr;
  std::string printer_uri;
  std::string resource;
  int job_id = 0;
  bool job_over = false;  // the job came to an end of its own
  bool answering = true;  // the other side answered the last request
  Clock::time_point answer_by;
  std::vector<std::string> reasons_before;

  Session() = default;
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;
  ~Session() {
    if (http != nullptr) cups().httpClose(http);
  }

  // libcups asks, each quarter second of a wait, whether to wait on.
  static int keep_waiting(http_t*, void* session) {
    return Clock::now() < static_cast<Session*>(session)->answer_by ? 1 : 0;
  }

  ipp_t* request(ipp_op_t operation) const {
    ipp_t* r = cups().ippNewRequest(operation);
    cups().ippAddString(r, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, printer_uri.c_str());
    cups().ippAddString(r, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr,
                        cups().cupsUser());
    return r;
  }

  // Sends `r` (and frees it); the answer, or none, and its status.
  Answer ask(ipp_t* r, std::chrono::milliseconds limit, ipp_status_t& status) {
    answer_by = Clock::now() + limit;
    Answer a(cups().cupsDoRequest(http, r, resource.c_str()));
    status = cups().cupsLastError();
    answering = a != nullptr;
    return a;
  }

  // The answer to the document request, read when it is over or refused.
  ipp_status_t document_answer(std::chrono::milliseconds limit) {
    answer_by = Clock::now() + limit;
    const Answer a(cups().cupsGetResponse(http, resource.c_str()));
    answering = a != nullptr;
    return a != nullptr ? cups().cupsLastError() : IPP_STATUS_ERROR_SERVICE_UNAVAILABLE;
  }
};

SpoolerPrinterPort::SpoolerPrinterPort(PrinterChoice choice, SpoolerLimits limits)
    : choice_(std::move(choice)), limits_(limits) {}

SpoolerPrinterPort::~SpoolerPrinterPort() {
  // A report cut short leaves no half a job behind.
  if (!ended_) cancel_job();
}

PrinterStatus SpoolerPrinterPort::start() {
  if (cups_library() == nullptr) return kTimedOut;  // no spooler's library: no spooler to reach
  session_ = std::make_unique<Session>();
  Session& s = *session_;
  cups().cupsSetPasswordCB2(no_password, nullptr);

  std::string host;
  int port = 0;
  http_encryption_t encryption = cups().cupsEncryption();
  if (choice_.kind == PrinterChoice::Kind::Uri) {
    char scheme[32], user[256], name[256], resource[1024];
    if (cups().httpSeparateURI(HTTP_URI_CODING_ALL, choice_.name.c_str(), scheme, sizeof scheme, user,
                               sizeof user, name, sizeof name, &port, resource,
                               sizeof resource) < HTTP_URI_STATUS_OK) {
      return kTimedOut;  // no printer has that name
    }
    host = name;
    if (strcasecmp(scheme, "ipps") == 0) encryption = HTTP_ENCRYPTION_ALWAYS;
    s.printer_uri = choice_.name;
    s.resource = resource;
  } else {
    host = cups().cupsServer();
    port = cups().ippPort();
  }
  s.answer_by = Clock::now() + limits_.answer;
  s.http = cups().httpConnect2(host.c_str(), port, nullptr, AF_UNSPEC, encryption, 1,
                               static_cast<int>(limits_.answer.count()), nullptr);
  if (s.http == nullptr) {
    s.answering = false;
    return kTimedOut;
  }
  cups().httpSetTimeout(s.http, 0.25, Session::keep_waiting, &s);

  if (choice_.kind != PrinterChoice::Kind::Uri) {
    std::string queue = choice_.name;
    if (choice_.kind == PrinterChoice::Kind::Default) {
      s.answer_by = Clock::now() + limits_.answer;
      cups_dest_t* dest = cups().cupsGetNamedDest(s.http, nullptr, nullptr);
      if (dest == nullptr) return kTimedOut;  // no printer is set up at all
      queue = dest->name;
      cups().cupsFreeDests(1, dest);
    }
    char uri[HTTP_MAX_URI];
    cups().httpAssembleURIf(HTTP_URI_CODING_ALL, uri, sizeof uri, "ipp", nullptr, "localhost", 0,
                            "/printers/%s", queue.c_str());
    s.printer_uri = uri;
    s.resource = s.printer_uri.substr(std::strlen("ipp://localhost"));
  }

  // Before the job only the printer's state counts: a queue keeps the
  // reasons its device gave last until a later job clears them.
  ipp_status_t status = IPP_STATUS_OK;
  ipp_t* r = s.request(IPP_OP_GET_PRINTER_ATTRIBUTES);
  static const char* const kPrinterAttributes[] = {"printer-state", "printer-state-reasons",
                                                   "printer-is-accepting-jobs", "document-format-supported"};
  cups().ippAddStrings(r, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", 4, nullptr,
                       kPrinterAttributes);
  const Answer printer = s.ask(r, limits_.answer, status);
  if (printer == nullptr || refused(status)) return failure(printer, status);
  ipp_attribute_t* accepting =
      cups().ippFindAttribute(printer.get(), "printer-is-accepting-jobs", IPP_TAG_BOOLEAN);
  if (enum_value(printer.get(), "printer-state") == IPP_PSTATE_STOPPED ||
      (accepting != nullptr && cups().ippGetBoolean(accepting, 0) == 0)) {
    return kTimedOut;
  }
  ipp_attribute_t* formats =
      cups().ippFindAttribute(printer.get(), "document-format-supported", IPP_TAG_MIMETYPE);
  if (formats != nullptr && cups().ippContainsString(formats, kDocumentFormat) == 0) return kIoError;
  s.reasons_before = keywords(printer.get(), "printer-state-reasons");

  // A printer busy with another job is asked again while it may answer.
  const auto give_up = Clock::now() + limits_.answer;
  Answer job;
  for (;;) {
    r = s.request(IPP_OP_CREATE_JOB);
    cups().ippAddString(r, IPP_TAG_OPERATION, IPP_TAG_NAME, "job-name", nullptr, kJobName);
    job = s.ask(r, limits_.answer, status);
    if (job == nullptr || status != IPP_STATUS_ERROR_BUSY || Clock::now() >= give_up) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
  }
  if (job == nullptr || refused(status)) return failure(job, status);
  ipp_attribute_t* id = cups().ippFindAttribute(job.get(), "job-id", IPP_TAG_INTEGER);
  s.job_id = id != nullptr ? cups().ippGetInteger(id, 0) : 0;
  if (s.job_id == 0) return kTimedOut;

  r = s.request(IPP_OP_SEND_DOCUMENT);
  cups().ippAddInteger(r, IPP_TAG_OPERATION, IPP_TAG_INTEGER, "job-id", s.job_id);
  cups().ippAddString(r, IPP_TAG_OPERATION, IPP_TAG_NAME, "document-name", nullptr, kJobName);
  cups().ippAddString(r, IPP_TAG_OPERATION, IPP_TAG_MIMETYPE, "document-format", nullptr, kDocumentFormat);
  cups().ippAddBoolean(r, IPP_TAG_OPERATION, "last-document", 1);
  s.answer_by = Clock::now() + limits_.answer;
  const http_status_t sending = cups().cupsSendRequest(s.http, r, s.resource.c_str(), CUPS_LENGTH_VARIABLE);
  cups().ippDelete(r);
  if (sending != HTTP_STATUS_CONTINUE)
    return or_else(status_from_ipp_status(s.document_answer(limits_.answer)), kTimedOut);
  return {};
}

PrinterStatus SpoolerPrinterPort::send(unsigned char byte) {
  if (ended_) return end_status_;
  if (session_ == nullptr) {
    const PrinterStatus started = start();
    if (failed(started)) return end(started);
  }
  Session& s = *session_;
  const char c = static_cast<char>(byte);
  s.answer_by = Clock::now() + limits_.answer;
  if (cups().cupsWriteRequestData(s.http, &c, 1) != HTTP_STATUS_CONTINUE) {
    // The other side has answered before the end, or has gone.
    return end(or_else(status_from_ipp_status(s.document_answer(limits_.answer)), kTimedOut));
  }
  return {};
}

PrinterStatus SpoolerPrinterPort::finish() {
  if (ended_) return end_status_;
  if (session_ == nullptr) return {};  // nothing was sent: there is no job
  const ipp_status_t status = session_->document_answer(limits_.answer);
  if (refused(status)) return end(status_from_ipp_status(status));
  return end(wait_for_job());
}

PrinterStatus SpoolerPrinterPort::wait_for_job() {
  Session& s = *session_;
  static const char* const kJobAttributes[] = {"job-state", "job-printer-state-reasons"};
  static const char* const kPrinterAttributes[] = {"printer-state", "printer-state-reasons"};
  const auto deadline = Clock::now() + limits_.job;
  for (;;) {
    const bool out_of_time = Clock::now() >= deadline;
    SpoolerView view;
    ipp_status_t status = IPP_STATUS_OK;
    ipp_t* r = s.request(IPP_OP_GET_JOB_ATTRIBUTES);
    cups().ippAddInteger(r, IPP_TAG_OPERATION, IPP_TAG_INTEGER, "job-id", s.job_id);
    cups().ippAddStrings(r, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", 2, nullptr,
                         kJobAttributes);
    const Answer job = s.ask(r, limits_.answer, status);
    if (job == nullptr || refused(status)) return failure(job, status);
    view.job_state = enum_value(job.get(), "job-state");
    view.reasons = keywords(job.get(), "job-printer-state-reasons");

    r = s.request(IPP_OP_GET_PRINTER_ATTRIBUTES);
    cups().ippAddStrings(r, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", 2, nullptr,
                         kPrinterAttributes);
    const Answer printer = s.ask(r, limits_.answer, status);
    if (printer == nullptr || refused(status)) return failure(printer, status);
    view.printer_state = enum_value(printer.get(), "printer-state");
    for (std::string& k : keywords(printer.get(), "printer-state-reasons"))
      view.reasons.push_back(std::move(k));

    if (const auto verdict = judge_job(view, s.reasons_before, out_of_time)) {
      s.job_over = view.job_state >= IPP_JSTATE_CANCELED;
      return *verdict;
    }
    std::this_thread::sleep_for(limits_.look);
  }
}

PrinterStatus SpoolerPrinterPort::end(PrinterStatus status) {
  ended_ = true;
  end_status_ = status;
  if (failed(status)) cancel_job();
  return status;
}

void SpoolerPrinterPort::cancel_job() {
  if (session_ == nullptr) return;
  Session& s = *session_;
  // A printer that no longer answers is not asked again.
  if (s.job_id == 0 || s.job_over || !s.answering) return;
  ipp_status_t status = IPP_STATUS_OK;
  ipp_t* r = s.request(IPP_OP_CANCEL_JOB);
  cups().ippAddInteger(r, IPP_TAG_OPERATION, IPP_TAG_INTEGER, "job-id", s.job_id);
  s.ask(r, limits_.answer, status);
  s.job_over = true;
}

}  // namespace sumcheck
