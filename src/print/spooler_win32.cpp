#include "print/spooler_win32.h"

#include <winspool.h>

#include <vector>

#include "os/wide_text_win32.h"
#include "print/spooler_status_win32.h"

namespace sumcheck {

void Win32JobTicket::set(const std::wstring& printer, DWORD job) {
  const std::lock_guard<std::mutex> hold(lock_);
  printer_ = printer;
  job_ = job;
}

void Win32JobTicket::delete_job() {
  std::wstring printer;
  DWORD job = 0;
  {
    const std::lock_guard<std::mutex> hold(lock_);
    printer = printer_;
    job = job_;
  }
  if (job == 0) return;
  PRINTER_DEFAULTSW use{nullptr, nullptr, PRINTER_ACCESS_USE};
  HANDLE opened = nullptr;
  if (!::OpenPrinterW(printer.data(), &opened, &use)) return;
  const UniquePrinter handle(opened);
  ::SetJobW(handle.get(), job, 0, nullptr, JOB_CONTROL_DELETE);
}

Win32Spooler::Win32Spooler(std::wstring name, std::shared_ptr<Win32JobTicket> ticket)
    : name_(std::move(name)), ticket_(std::move(ticket)) {}

PrinterStatus Win32Spooler::printer_state() {
  DWORD needed = 0;
  ::GetPrinterW(printer_.get(), 2, nullptr, 0, &needed);
  std::vector<BYTE> info(needed > 0 ? needed : 1);
  if (needed == 0 || !::GetPrinterW(printer_.get(), 2, info.data(), needed, &needed)) return {};
  const auto* p = reinterpret_cast<const PRINTER_INFO_2W*>(info.data());
  return status_from_printer(p->Status, p->Attributes);
}

Spooler::Printer Win32Spooler::find_printer(const SpoolerWait&) {
  if (name_.empty()) {
    DWORD size = 0;
    ::GetDefaultPrinterW(nullptr, &size);
    std::wstring name(size, L'\0');
    if (size == 0 || !::GetDefaultPrinterW(name.data(), &size)) return {};  // no default printer
    name.resize(size > 0 ? size - 1 : 0);
    name_ = name;
  }
  PRINTER_DEFAULTSW use{nullptr, nullptr, PRINTER_ACCESS_USE};
  HANDLE opened = nullptr;
  if (!::OpenPrinterW(name_.data(), &opened, &use)) {
    const DWORD error = ::GetLastError();
    if (error == ERROR_INVALID_PRINTER_NAME) return {};  // no printer of that name
    return {true, status_from_spooler_error(error)};
  }
  printer_.reset(opened);
  return {true, printer_state()};
}

Spooler::Job Win32Spooler::create_job(const SpoolerWait&) {
  // RAW: the queue gets the bytes as they are, CR LF and all.
  std::wstring title = widen(SpoolerPrinterPort::kJobName, CP_UTF8);
  DOC_INFO_1W doc{title.data(), nullptr, const_cast<LPWSTR>(L"RAW")};
  job_ = ::StartDocPrinterW(printer_.get(), 1, reinterpret_cast<LPBYTE>(&doc));
  if (job_ == 0) return {status_from_spooler_error(::GetLastError())};
  in_document_ = true;
  if (ticket_ != nullptr) ticket_->set(name_, job_);
  return {};
}

PrinterStatus Win32Spooler::start_document(const SpoolerWait&) {
  return {};  // StartDocPrinter began it
}

PrinterStatus Win32Spooler::write(unsigned char byte, const SpoolerWait&) {
  DWORD written = 0;
  if (!::WritePrinter(printer_.get(), &byte, 1, &written)) return status_from_spooler_error(::GetLastError());
  return written == 1 ? PrinterStatus{} : kIoError;
}

PrinterStatus Win32Spooler::end_document(const SpoolerWait&) {
  in_document_ = false;
  if (!::EndDocPrinter(printer_.get())) return status_from_spooler_error(::GetLastError());
  return {};
}

Spooler::Look Win32Spooler::look_at_job(const SpoolerWait&) {
  DWORD needed = 0;
  ::GetJobW(printer_.get(), job_, 1, nullptr, 0, &needed);
  std::vector<BYTE> info(needed > 0 ? needed : 1);
  if (needed == 0 || !::GetJobW(printer_.get(), job_, 1, info.data(), needed, &needed)) {
    // The job has left the queue: the spooler has printed it (a queue that
    // keeps printed jobs says so instead).
    JobLook gone;
    gone.job = JobState::Gone;
    return {{}, gone};
  }
  return {{}, look_from_job(reinterpret_cast<const JOB_INFO_1W*>(info.data())->Status, printer_state())};
}

void Win32Spooler::cancel_job(const SpoolerWait&, bool) {
  // A document still being spooled is thrown away whole; a job handed to
  // the spooler is deleted. (Wine writes the bytes of a printer on a file
  // port as they come, so its tests cannot show this.)
  if (in_document_) {
    in_document_ = false;
    ::AbortPrinter(printer_.get());
  } else {
    ::SetJobW(printer_.get(), job_, 0, nullptr, JOB_CONTROL_DELETE);
  }
}

}  // namespace sumcheck
