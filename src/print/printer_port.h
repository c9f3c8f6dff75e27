// What the system needs of a printer: send one byte, hear its status; at
// the end of a report, hear how it ended.
#pragma once

#include <functional>

namespace sumcheck {

// What the program does while a printer keeps it waiting (a device that
// stalls, a print spooler's answer or job): the console's while_waiting,
// which shows the screen and draws it again after a resize or a resume.
// A port that can wait is given it when it is made and calls it every few
// milliseconds of a wait, only from within send and finish; an empty
// function calls nothing.
using Meanwhile = std::function<void()>;

// What the printer reports after a byte; any number of these together.
struct PrinterStatus {
  bool out_of_paper = false;
  bool io_error = false;
  bool timed_out = false;
};

// The fatal error number for a status: 27 out of paper, else 57 an I/O
// error, else 24 a time-out; 0 when all is well.
constexpr int printer_error_number(PrinterStatus s) {
  return s.out_of_paper ? 27 : s.io_error ? 57 : s.timed_out ? 24 : 0;
}

class PrinterPort {
 public:
  virtual ~PrinterPort() = default;
  virtual PrinterStatus send(unsigned char byte) = 0;
  // The report is done. A print spooler finishes the job of the bytes sent
  // and tells how it ended; a device has already said all it can.
  virtual PrinterStatus finish() { return {}; }
};

// A printer that is never there: every byte a time-out (error 24), nothing
// opened or written anywhere.
class AbsentPrinterPort : public PrinterPort {
 public:
  PrinterStatus send(unsigned char /*byte*/) override { return {false, false, true}; }
};

}  // namespace sumcheck
