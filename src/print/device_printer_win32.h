// What the Windows device printer makes of a failed write
// (print/device_printer.h).
#pragma once

#include <windows.h>

#include "print/printer_port.h"

namespace sumcheck {

// What a failed write to the printer means: out of paper for a full device
// or disk, a time-out for a device that is not ready or did not take the
// byte in time, an I/O error for everything else (a pipe whose reader went
// away among them).
PrinterStatus status_from_write_error(DWORD error);

}  // namespace sumcheck
