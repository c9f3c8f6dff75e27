// What the Windows print spooler's states and errors mean in the port's
// terms (print/spooler_rules.h): pure rules, no call of the spooler.
#pragma once

#include <windows.h>

#include "print/spooler_rules.h"

namespace sumcheck {

// What the spooler reports of a printer (PRINTER_INFO_2's Status and
// Attributes): out of paper; a jam, an open door, an empty toner or another
// fault that needs a person, an I/O error; paused, off line, not available
// or being deleted, a time-out (the printer takes no job now).
PrinterStatus status_from_printer(DWORD status, DWORD attributes);

// One look at a job: its JOB_INFO_1 Status and what its printer reports
// (status_from_printer). Printed or complete is completed, deleted before
// it printed aborted, paused held back; out of paper, an error or a
// blocked queue, and off line are its faults, "printed" never hiding one.
JobLook look_from_job(DWORD status, PrinterStatus printer);

// What a spooler call that failed means.
PrinterStatus status_from_spooler_error(DWORD error);

}  // namespace sumcheck
