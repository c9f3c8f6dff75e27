#include "print/device_printer_win32.h"

#include <algorithm>

namespace sumcheck {

PrinterStatus status_from_write_error(DWORD error) {
  PrinterStatus s;
  switch (error) {
    case ERROR_OUT_OF_PAPER:
    case ERROR_HANDLE_DISK_FULL:
    case ERROR_DISK_FULL: s.out_of_paper = true; break;
    case ERROR_NOT_READY:
    case ERROR_SEM_TIMEOUT:
    case ERROR_TIMEOUT:
    case ERROR_OPERATION_ABORTED: s.timed_out = true; break;  // the stall limit cancelled it
    default: s.io_error = true; break;
  }
  return s;
}

DevicePrinterPort::DevicePrinterPort(std::wstring path, bool create, std::chrono::milliseconds stall_limit)
    : path_(std::move(path)), create_(create), stall_limit_(stall_limit) {}

bool DevicePrinterPort::open(bool& missing) {
  if (!tried_) {
    tried_ = true;
    // Overlapped, so that a device that stalls can be given up on.
    handle_.reset(::CreateFileW(path_.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                create_ ? OPEN_ALWAYS : OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OVERLAPPED, nullptr));
    if (!handle_) {
      const DWORD e = ::GetLastError();
      missing_ = e == ERROR_FILE_NOT_FOUND || e == ERROR_PATH_NOT_FOUND;
    } else {
      done_.reset(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
    }
  }
  missing = missing_;
  return handle_ && done_;
}

PrinterStatus DevicePrinterPort::send(unsigned char byte) {
  PrinterStatus status;
  bool missing = false;
  if (!open(missing)) {
    status.timed_out = true;  // no printer answers
    return status;
  }
  OVERLAPPED write{};
  write.Offset = 0xFFFFFFFF;  // at the end of a file; a device has no position
  write.OffsetHigh = 0xFFFFFFFF;
  write.hEvent = done_.get();
  ::ResetEvent(done_.get());
  DWORD written = 0;
  if (!::WriteFile(handle_.get(), &byte, 1, nullptr, &write)) {
    const DWORD e = ::GetLastError();
    if (e != ERROR_IO_PENDING) return status_from_write_error(e);
    // A device that stalls is waited for in slices, the program heard
    // between them, up to the stall limit from the start of the wait.
    const auto give_up = std::chrono::steady_clock::now() + stall_limit_;
    DWORD waited = WAIT_TIMEOUT;
    for (;;) {
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(give_up - std::chrono::steady_clock::now());
      if (left.count() <= 0) break;
      waited = ::WaitForSingleObject(done_.get(), static_cast<DWORD>(std::min<long long>(left.count(), 25)));
      if (waited != WAIT_TIMEOUT) break;
      if (meanwhile_) meanwhile_();
    }
    if (waited != WAIT_OBJECT_0) ::CancelIoEx(handle_.get(), &write);
  }
  if (!::GetOverlappedResult(handle_.get(), &write, &written, TRUE))
    return status_from_write_error(::GetLastError());
  if (written != 1) status.io_error = true;
  return status;
}

}  // namespace sumcheck
