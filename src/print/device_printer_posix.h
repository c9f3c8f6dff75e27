// What the POSIX device printer reads of a parallel port besides its
// writes (print/device_printer.h).
#pragma once

#include "print/printer_port.h"

namespace sumcheck {

// What a parallel port's status lines (LPGETSTATUS) report.
PrinterStatus status_from_lp_lines(int lines);

}  // namespace sumcheck
