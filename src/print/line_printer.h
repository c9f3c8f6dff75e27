// The line printer: 80-character lines ended by CR LF, each byte's status
// examined; a failing printer ends the program with the fatal error report.
#pragma once

#include "console/console.h"
#include "console/output_device.h"
#include "print/printer_port.h"

namespace sumcheck {

class LinePrinter : public OutputDevice {
 public:
  static constexpr int kLineWidth = 80;
  static constexpr int kLocation = 520;        // where the report says printing failed
  static constexpr int kFinishLocation = 530;  // where it says the finished report failed

  // A failure of `port` is reported on `console`.
  LinePrinter(PrinterPort& port, Console& console);
  LinePrinter(const LinePrinter&) = delete;
  LinePrinter& operator=(const LinePrinter&) = delete;

  void put_item(std::string_view item) override;
  void end_line() override;  // carriage return, line feed
  // The report is done: the printer's last status, a failure reported as
  // for a byte.
  void finish();
  int line_width() const override { return kLineWidth; }

 private:
  void send(unsigned char byte);

  PrinterPort& port_;
  Console& console_;
  int counter_ = 0;  // characters since the last line end
};

}  // namespace sumcheck
