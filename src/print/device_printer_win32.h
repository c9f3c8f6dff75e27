// The line printer as a device or a file: LPT1, another port, a path.
#pragma once

#include <windows.h>

#include <chrono>
#include <functional>
#include <string>

#include "os/unique_handle_win32.h"
#include "print/printer_port.h"

namespace sumcheck {

// What a failed write to the printer means: out of paper for a full device
// or disk, a time-out for a device that is not ready or did not take the
// byte in time, an I/O error for everything else (a pipe whose reader went
// away among them).
PrinterStatus status_from_write_error(DWORD error);

class DevicePrinterPort : public PrinterPort {
 public:
  static constexpr std::chrono::milliseconds kStallLimit{5000};

  // `create`: make the file when it is missing (a file the user named).
  DevicePrinterPort(std::wstring path, bool create, std::chrono::milliseconds stall_limit = kStallLimit);
  DevicePrinterPort(const DevicePrinterPort&) = delete;
  DevicePrinterPort& operator=(const DevicePrinterPort&) = delete;

  // Opens the device at the first byte: one that cannot be opened is a
  // time-out. Each byte is one write, appended to a file; a write that the
  // device does not finish within the stall limit is a time-out.
  PrinterStatus send(unsigned char byte) override;
  void while_waiting(const std::function<void()>& meanwhile) override { meanwhile_ = meanwhile; }

  // Opens it now, if that was not done yet; false when it cannot be opened.
  // `missing` then tells that there is no such device or file at all.
  bool open(bool& missing);

 private:
  std::wstring path_;
  bool create_;
  std::chrono::milliseconds stall_limit_;
  bool tried_ = false;
  bool missing_ = false;
  UniqueHandle handle_;
  UniqueHandle done_;  // the event of the write in progress
  std::function<void()> meanwhile_;
};

}  // namespace sumcheck
