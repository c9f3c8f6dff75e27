// Which printer the report goes to on a POSIX machine.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "print/printer_port.h"
#include "print/spooler_limits.h"

namespace sumcheck {

// `setting`: SUMCHECK_PRINTER, or nullptr when it is not set; the rule of
// print/printer_choice.h. A path is a device or file (created when
// missing); a name a queue of the print spooler, and one holding '.' or
// '\' a path where the spooler knows no queue of that name; an ipp:// or
// ipps:// URI a network printer. Unset: the parallel port `parallel_port`
// where the machine has one, else the spooler's default destination.
// A value that names one of the distribution's files `guarded` in the
// current folder is no printer at all (names_a_guarded_file). Nothing is
// opened or asked before the first byte.
std::unique_ptr<PrinterPort> make_printer_port(const char* setting, const SpoolerLimits& limits = {},
                                               const std::string& parallel_port = "/dev/lp0",
                                               const std::vector<std::string>& guarded = {});

}  // namespace sumcheck
