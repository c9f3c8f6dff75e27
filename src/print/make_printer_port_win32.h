// Which printer the report goes to on Windows: the rule of
// print/printer_choice.h. A device or a file by its path (LPT1,
// \\.\COM1, C:\reports\sums.prn); a printer of the spooler by its name,
// and a name holding '.', ':', '/' or '\' a path where the spooler knows no
// printer of that name; unset, LPT1 where the machine has it, else the
// spooler's default printer. Nothing is opened before the first byte.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "print/printer_port.h"
#include "print/spooler_limits.h"

namespace sumcheck {

// `setting`: the value in UTF-8, or nullptr when it is not set. A value
// that names one of the distribution's files `guarded` in the current
// folder is no printer at all (names_a_guarded_file).
std::unique_ptr<PrinterPort> make_printer_port(const char* setting, const SpoolerLimits& limits = {},
                                               const std::vector<std::string>& guarded = {});

// The setting as the environment holds it, in UTF-8; false when unset.
bool printer_setting(std::string& value);

}  // namespace sumcheck
