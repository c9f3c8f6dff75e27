// Which printer the report goes to: the rule of print/printer_choice.h,
// the same on every platform; each platform's file
// (make_printer_port_posix.cpp, make_printer_port_win32.cpp) makes the
// ports its system has.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "print/printer_port.h"
#include "print/spooler_limits.h"

namespace sumcheck {

// The machine's parallel port: /dev/lp0 on POSIX, LPT1 on Windows.
std::filesystem::path machine_parallel_port();

// `setting`: SUMCHECK_PRINTER (in UTF-8 on Windows), or nullptr when it is
// not set, read by the rule of print/printer_choice.h. A path is a device
// or a file (created when missing); a name a printer of the print spooler,
// and a name that may also be a path that path where the spooler knows no
// printer of that name; a URI a network printer. Unset: `parallel_port`
// where the machine has it, else the spooler's default printer. Nothing is
// opened or asked before the first byte. The port, and the one it falls
// back on, call `meanwhile` while they keep the program waiting. A value
// that names one of the distribution's files `guarded` in the current
// folder is no printer at all (names_a_guarded_file): every byte a
// time-out, nothing written.
std::unique_ptr<PrinterPort> make_printer_port(
    const char* setting, const SpoolerLimits& limits = {}, const Meanwhile& meanwhile = {},
    const std::filesystem::path& parallel_port = machine_parallel_port(),
    const std::vector<std::string>& guarded = {});

}  // namespace sumcheck
