/*
 * Turns IPP status codes, job states and printer reasons into the port's own terms, and a queue
 * name into a printer URI. look_from_ipp joins the pieces: it drops the reasons that stood before
 * the job, then runs status_from_reasons over the rest with and without remarks. Results depend on
 * the arguments alone; no state is kept between calls.
 */
#include "print/cups_status_posix.h"

#include <cups/ipp.h>

#include <algorithm>

namespace sumcheck {

PrinterStatus status_from_reasons(const std::vector<std::string>& reasons, bool remarks) {
  PrinterStatus s;
  for (const std::string& r : reasons) {
    const std::string_view k(r);
    // Skipped before the prefix tests, or media-empty-report would count as out of paper.
    if (!remarks && k.ends_with("-report")) continue;
    // The media prefixes are tested first, so media-empty-error sets out_of_paper and not
    // io_error. Two reasons in one list can still set both flags.
    if (k.starts_with("media-empty") || k.starts_with("media-needed")) {
      s.out_of_paper = true;
    } else if (k.starts_with("media-jam") || k.ends_with("-error")) {
      s.io_error = true;
    }
  }
  return s;
}

PrinterStatus status_from_ipp_status(int ipp_status) {
  if (ipp_status <= IPP_STATUS_OK_EVENTS_COMPLETE) return {};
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

JobState job_state_from_ipp(int job_state) {
  switch (job_state) {
    case IPP_JSTATE_HELD: return JobState::Held;
    case IPP_JSTATE_PROCESSING: return JobState::Processing;
    case IPP_JSTATE_STOPPED: return JobState::Stopped;
    case IPP_JSTATE_CANCELED: return JobState::Cancelled;
    case IPP_JSTATE_ABORTED: return JobState::Aborted;
    case IPP_JSTATE_COMPLETED: return JobState::Completed;
    default: return JobState::Pending;
  }
}

JobLook look_from_ipp(int job_state, int printer_state, const std::vector<std::string>& reasons,
                      const std::vector<std::string>& before) {
  std::vector<std::string> fresh;
  for (const std::string& r : reasons) {
    // Whole strings are compared: media-empty-warning is new even when media-empty-report stood
    // before.
    if (std::find(before.begin(), before.end(), r) == before.end()) fresh.push_back(r);
  }
  JobLook look;
  look.job = job_state_from_ipp(job_state);
  look.printer_stopped = printer_state == IPP_PSTATE_STOPPED;
  look.fault = status_from_reasons(fresh, false);
  look.since_job = status_from_reasons(fresh, true);
  // Taken from the full list, old reasons included, unlike the two fields above.
  look.told = status_from_reasons(reasons, true);
  return look;
}

std::string queue_uri(std::string_view name) {
  constexpr std::size_t kMaxName = 127;
  if (name.empty() || name.size() > kMaxName) return {};
  std::string uri = "ipp://localhost/printers/";
  for (const char c : name) {
    // Unsigned, or the bytes of UTF-8 letters (0x80 and up) could be negative: they would pass for
    // control characters and index kHex below its start.
    const auto b = static_cast<unsigned char>(c);
    if (b <= ' ' || b == 127 || std::string_view("/\\?'\"#").find(c) != std::string_view::npos) return {};
    const bool plain = (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || (b >= '0' && b <= '9') ||
                       c == '-' || c == '.' || c == '_' || c == '~';
    if (plain) {
      uri += c;
    } else {
      static constexpr char kHex[] = "0123456789ABCDEF";
      // One hex digit for each half of the byte: '%' is 0x25 and becomes %25.
      uri += '%';
      uri += kHex[b >> 4];
      uri += kHex[b & 15];
    }
  }
  return uri;
}

}  // namespace sumcheck
