// The line printer as a device or file: a path in SUMCHECK_PRINTER, or /dev/lp0.
#pragma once

#include <chrono>
#include <functional>
#include <string>

#include "os/unique_fd_posix.h"
#include "print/printer_port.h"

namespace sumcheck {

// What a parallel port's status lines (LPGETSTATUS) report.
PrinterStatus status_from_lp_lines(int lines);

class DevicePrinterPort : public PrinterPort {
 public:
  static constexpr std::chrono::milliseconds kStallLimit{5000};

  // `create`: make the file when it is missing (a file the user named).
  DevicePrinterPort(std::string path, bool create, std::chrono::milliseconds stall_limit = kStallLimit);
  DevicePrinterPort(const DevicePrinterPort&) = delete;
  DevicePrinterPort& operator=(const DevicePrinterPort&) = delete;

  // Opens the device at the first byte: one that cannot be opened is a
  // time-out. ENOSPC and EFBIG (a file at its size limit) are out of paper,
  // EAGAIN is waited out up to the stall limit and then a time-out, any
  // other failure an I/O error.
  PrinterStatus send(unsigned char byte) override;
  void while_waiting(const std::function<void()>& meanwhile) override { meanwhile_ = meanwhile; }

 private:
  std::string path_;
  bool create_;
  std::chrono::milliseconds stall_limit_;
  bool opened_ = false;
  bool parallel_port_ = false;
  UniqueFd fd_;
  std::function<void()> meanwhile_;
};

}  // namespace sumcheck
