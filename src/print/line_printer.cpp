/*
 * Counts characters to break lines at column 80 and passes every byte through send, which reports
 * a failed status as fatal.
 */
#include "print/line_printer.h"

namespace sumcheck {

LinePrinter::LinePrinter(PrinterPort& port, Console& console) : port_(port), console_(console) {}

void LinePrinter::put_item(std::string_view item) {
  // At column 78 a 3-character item makes 81 and moves down; at 77 it makes 80 and stays.
  if (counter_ + static_cast<int>(item.size()) > kLineWidth) end_line();
  for (char c : item) {
    send(static_cast<unsigned char>(c));
    if (++counter_ == kLineWidth) end_line();
  }
}

void LinePrinter::end_line() {
  send('\r');
  send('\n');
  counter_ = 0;
}

void LinePrinter::finish() {
  const int error = printer_error_number(port_.finish());
  if (error != 0) console_.report_fatal_error(error, kFinishLocation);
}

void LinePrinter::send(unsigned char byte) {
  const int error = printer_error_number(port_.send(byte));
  if (error != 0) console_.report_fatal_error(error, kLocation);
}

}  // namespace sumcheck
