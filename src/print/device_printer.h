// The line printer as a device or a file: a path in SUMCHECK_PRINTER, or
// the machine's parallel port. One class on every platform; each
// platform's file (device_printer_posix.cpp, device_printer_win32.cpp)
// opens and writes it with that system's calls.
#pragma once

#include <chrono>
#include <filesystem>
#include <memory>

#include "print/printer_port.h"

namespace sumcheck {

class DevicePrinterPort : public PrinterPort {
 public:
  static constexpr std::chrono::milliseconds kStallLimit{5000};

  // `path` as the system names it (bytes on POSIX, UTF-16 on Windows).
  // `create`: make the file when it is missing (a file the user named).
  DevicePrinterPort(std::filesystem::path path, bool create, Meanwhile meanwhile = {},
                    std::chrono::milliseconds stall_limit = kStallLimit);
  ~DevicePrinterPort() override;
  DevicePrinterPort(const DevicePrinterPort&) = delete;
  DevicePrinterPort& operator=(const DevicePrinterPort&) = delete;

  // Opens the device at the first byte: one that cannot be opened is a
  // time-out. A full device or disk (on POSIX also a file at its size
  // limit) is out of paper; a device that does not take the byte within the
  // stall limit is a time-out; any other failure an I/O error. A file is
  // appended to.
  PrinterStatus send(unsigned char byte) override;

  // Opens it now, if that was not done yet; false when it cannot be opened.
  // `missing` then tells that there is no such device or file at all.
  bool open(bool& missing);

 private:
  struct Device;  // the system's handle on it, and what opening it told

  std::filesystem::path path_;
  bool create_;
  std::chrono::milliseconds stall_limit_;
  Meanwhile meanwhile_;
  std::unique_ptr<Device> device_;
};

}  // namespace sumcheck
