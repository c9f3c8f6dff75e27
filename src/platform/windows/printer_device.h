// The line printer as a device or a file: LPT1, another port, a path.
#pragma once

#include <windows.h>

#include <chrono>
#include <string>

#include "ports/printer_port.h"

namespace sumcheck {

// What a failed write to the printer means: out of paper for a full device
// or disk, a time-out for a device that is not ready or did not take the
// byte in time, an I/O error for everything else (a pipe whose reader went
// away among them).
PrinterStatus status_of_write_error(DWORD error);

class Win32DevicePrinter : public PrinterPort {
 public:
  static constexpr std::chrono::milliseconds kStallLimit{5000};

  // `create`: make the file when it is missing (a file the user named).
  Win32DevicePrinter(std::wstring path, bool create, std::chrono::milliseconds stall_limit = kStallLimit);
  ~Win32DevicePrinter() override;
  Win32DevicePrinter(const Win32DevicePrinter&) = delete;
  Win32DevicePrinter& operator=(const Win32DevicePrinter&) = delete;

  // Opens the device at the first byte: one that cannot be opened is a
  // time-out. Each byte is one write, appended to a file; a write that the
  // device does not finish within the stall limit is a time-out.
  PrinterStatus send(unsigned char byte) override;

  // Opens it now, if that was not done yet; false when it cannot be opened.
  // `missing` then tells that there is no such device or file at all.
  bool open(bool& missing);

 private:
  std::wstring path_;
  bool create_;
  std::chrono::milliseconds stall_limit_;
  bool tried_ = false;
  bool missing_ = false;
  HANDLE handle_ = INVALID_HANDLE_VALUE;
  HANDLE done_ = nullptr;  // the event of the write in progress
};

}  // namespace sumcheck
