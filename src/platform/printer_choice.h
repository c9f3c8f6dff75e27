// Which printer the report goes to: what the SUMCHECK_PRINTER setting
// names, by the form of its value.
#pragma once

#include <string>

namespace sumcheck {

struct PrinterChoice {
  enum class Kind {
    Default,  // unset or empty: the first parallel port where the machine
              // has one, else the default printer of the system's spooler
    Path,     // a device or a file
    Queue,    // a printer of the system's spooler, by its name
    Uri,      // a network printer, named by an ipp:// or ipps:// URI
  };
  Kind kind = Kind::Default;
  std::string name;  // the value as given
  friend bool operator==(const PrinterChoice&, const PrinterChoice&) = default;
};

enum class PrinterNaming {
  Posix,    // a path holds a '/' or a '.'; ipp:// and ipps:// URIs name network printers
  Windows,  // a path holds a '/', '\', ':' or '.', or is a device name (LPT1, PRN...);
            // \\server\printer names a shared printer of the spooler
};

// `setting`: the value, or nullptr when it is not set. A value of another
// form than the above names a printer of the spooler: `office`, `HP_4250`.
// Write `./report` for a file whose name has no '.'.
PrinterChoice choose_printer(const char* setting, PrinterNaming naming);

}  // namespace sumcheck
