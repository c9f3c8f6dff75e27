#include "print/device_printer.h"

#include <algorithm>

#include "os/unique_handle_win32.h"
#include "print/device_printer_win32.h"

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

struct DevicePrinterPort::Device {
  bool tried = false;
  bool missing = false;
  UniqueHandle handle;
  UniqueHandle done;  // the event of the write in progress
};

DevicePrinterPort::DevicePrinterPort(std::filesystem::path path, bool create, Meanwhile meanwhile,
                                     std::chrono::milliseconds stall_limit)
    : path_(std::move(path)),
      create_(create),
      stall_limit_(stall_limit),
      meanwhile_(std::move(meanwhile)),
      device_(std::make_unique<Device>()) {}

DevicePrinterPort::~DevicePrinterPort() = default;

bool DevicePrinterPort::open(bool& missing) {
  Device& d = *device_;
  if (!d.tried) {
    d.tried = true;
    // Overlapped, so that a device that stalls can be given up on.
    d.handle.reset(::CreateFileW(path_.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                 create_ ? OPEN_ALWAYS : OPEN_EXISTING,
                                 FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OVERLAPPED, nullptr));
    if (!d.handle) {
      const DWORD e = ::GetLastError();
      d.missing = e == ERROR_FILE_NOT_FOUND || e == ERROR_PATH_NOT_FOUND;
    } else {
      d.done.reset(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
    }
  }
  missing = d.missing;
  return d.handle && d.done;
}

PrinterStatus DevicePrinterPort::send(unsigned char byte) {
  PrinterStatus status;
  bool missing = false;
  if (!open(missing)) {
    status.timed_out = true;  // no printer answers
    return status;
  }
  const HANDLE handle = device_->handle.get();
  const HANDLE done = device_->done.get();
  OVERLAPPED write{};
  write.Offset = 0xFFFFFFFF;  // at the end of a file; a device has no position
  write.OffsetHigh = 0xFFFFFFFF;
  write.hEvent = done;
  ::ResetEvent(done);
  DWORD written = 0;
  if (!::WriteFile(handle, &byte, 1, nullptr, &write)) {
    const DWORD e = ::GetLastError();
    if (e != ERROR_IO_PENDING) return status_from_write_error(e);
    // A device that stalls is waited for in slices, the program heard
    // between them, up to the stall limit from the start of the wait.
    const auto give_up = std::chrono::steady_clock::now() + stall_limit_;
    DWORD waited = WAIT_TIMEOUT;
    for (;;) {
      // Rounded up: the wait ends at the limit, never a fraction before it.
      const auto left =
          std::chrono::ceil<std::chrono::milliseconds>(give_up - std::chrono::steady_clock::now());
      if (left.count() <= 0) break;
      waited = ::WaitForSingleObject(done, static_cast<DWORD>(std::min<long long>(left.count(), 25)));
      if (waited != WAIT_TIMEOUT) break;
      if (meanwhile_) meanwhile_();
    }
    if (waited != WAIT_OBJECT_0) ::CancelIoEx(handle, &write);
  }
  if (!::GetOverlappedResult(handle, &write, &written, TRUE))
    return status_from_write_error(::GetLastError());
  if (written != 1) status.io_error = true;
  return status;
}

}  // namespace sumcheck
