// The printer that SUMCHECK_PRINTER names on Windows: a device or a file by
// its path (LPT1, C:\reports\sums.prn), a printer of the spooler by its
// name; unset, LPT1 where the machine has it, else the spooler's default
// printer. Nothing is opened before the first byte.
#pragma once

#include <memory>
#include <string>

#include "ports/printer_port.h"

namespace sumcheck {

// `setting`: the value in UTF-8, or nullptr when it is not set.
std::unique_ptr<PrinterPort> printer_for_setting(const char* setting);

// The setting as the environment holds it, in UTF-8; false when unset.
bool printer_setting(std::string& value);

}  // namespace sumcheck
