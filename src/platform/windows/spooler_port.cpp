#include "platform/windows/spooler_port.h"

#include <winspool.h>

#include <thread>
#include <vector>

namespace sumcheck {

PrinterStatus status_of_printer(DWORD status, DWORD attributes) {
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

JobState state_of_job(DWORD status) {
  JobState j;
  j.status.out_of_paper = (status & JOB_STATUS_PAPEROUT) != 0;
  j.status.io_error =
      (status & (JOB_STATUS_ERROR | JOB_STATUS_BLOCKED_DEVQ | JOB_STATUS_USER_INTERVENTION)) != 0;
  j.status.timed_out = (status & JOB_STATUS_OFFLINE) != 0;
  const bool printed = (status & (JOB_STATUS_PRINTED | JOB_STATUS_COMPLETE)) != 0;
  const bool deleted = (status & (JOB_STATUS_DELETING | JOB_STATUS_DELETED)) != 0;
  if (deleted && !printed) j.status.io_error = true;  // aborted before it printed
  j.over = printed || deleted || printer_error_number(j.status) != 0;
  return j;
}

PrinterStatus status_of_spooler_error(DWORD error) {
  PrinterStatus s;
  switch (error) {
    case ERROR_OUT_OF_PAPER: s.out_of_paper = true; break;
    case ERROR_INVALID_PRINTER_NAME:
    case ERROR_PRINTER_DELETED:
    case ERROR_NOT_READY:
    case ERROR_SEM_TIMEOUT:
    case ERROR_TIMEOUT:
    case ERROR_ACCESS_DENIED:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
    case RPC_S_SERVER_UNAVAILABLE:  // no printer takes the job
      s.timed_out = true;
      break;
    // The job was cancelled or failed, or its printer's driver takes no RAW
    // data: it cannot print what it is sent (as on Linux, a printer that
    // takes no plain text).
    default: s.io_error = true; break;
  }
  return s;
}

SpoolerPrinter::SpoolerPrinter(std::wstring name, std::chrono::milliseconds deadline)
    : name_(std::move(name)), deadline_(deadline) {}

SpoolerPrinter::~SpoolerPrinter() {
  // What was sent goes to the paper, as it would on a device.
  if (in_job_) ::EndDocPrinter(printer_);
  if (printer_ != nullptr) ::ClosePrinter(printer_);
}

PrinterStatus SpoolerPrinter::printer_state() {
  DWORD needed = 0;
  ::GetPrinterW(printer_, 2, nullptr, 0, &needed);
  std::vector<BYTE> info(needed > 0 ? needed : 1);
  if (needed == 0 || !::GetPrinterW(printer_, 2, info.data(), needed, &needed)) return {};
  const auto* p = reinterpret_cast<const PRINTER_INFO_2W*>(info.data());
  return status_of_printer(p->Status, p->Attributes);
}

PrinterStatus SpoolerPrinter::start() {
  PrinterStatus no_printer;
  no_printer.timed_out = true;
  if (name_.empty()) {
    DWORD size = 0;
    ::GetDefaultPrinterW(nullptr, &size);
    std::wstring name(size, L'\0');
    if (size == 0 || !::GetDefaultPrinterW(name.data(), &size)) return no_printer;  // no default printer
    name.resize(size > 0 ? size - 1 : 0);
    name_ = name;
  }
  PRINTER_DEFAULTSW use{nullptr, nullptr, PRINTER_ACCESS_USE};
  if (!::OpenPrinterW(name_.data(), &printer_, &use)) {
    printer_ = nullptr;
    return status_of_spooler_error(::GetLastError());
  }
  if (const PrinterStatus s = printer_state(); printer_error_number(s) != 0) return s;
  // RAW: the queue gets the bytes as they are, CR LF and all.
  DOC_INFO_1W doc{const_cast<LPWSTR>(kJobTitle), nullptr, const_cast<LPWSTR>(L"RAW")};
  job_ = ::StartDocPrinterW(printer_, 1, reinterpret_cast<LPBYTE>(&doc));
  if (job_ == 0) return status_of_spooler_error(::GetLastError());
  in_job_ = true;
  return {};
}

PrinterStatus SpoolerPrinter::send(unsigned char byte) {
  if (!started_) {
    started_ = true;
    failed_ = start();
  }
  if (printer_error_number(failed_) != 0) return failed_;
  DWORD written = 0;
  if (!::WritePrinter(printer_, &byte, 1, &written)) {
    failed_ = status_of_spooler_error(::GetLastError());
  } else if (written != 1) {
    failed_.io_error = true;
  }
  return failed_;
}

PrinterStatus SpoolerPrinter::finish() {
  if (!in_job_) return failed_;  // nothing was sent: no job
  in_job_ = false;
  if (!::EndDocPrinter(printer_)) return status_of_spooler_error(::GetLastError());
  const auto give_up = std::chrono::steady_clock::now() + deadline_;
  for (;;) {
    DWORD needed = 0;
    ::GetJobW(printer_, job_, 1, nullptr, 0, &needed);
    std::vector<BYTE> info(needed > 0 ? needed : 1);
    if (needed == 0 || !::GetJobW(printer_, job_, 1, info.data(), needed, &needed)) {
      // The job has left the queue: the spooler has printed it (a queue
      // that keeps printed jobs says so instead).
      return {};
    }
    const JobState job = state_of_job(reinterpret_cast<const JOB_INFO_1W*>(info.data())->Status);
    if (job.over) return job.status;
    if (const PrinterStatus s = printer_state(); printer_error_number(s) != 0) return s;
    if (std::chrono::steady_clock::now() >= give_up) {
      PrinterStatus late;
      late.timed_out = true;
      return late;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

}  // namespace sumcheck
