// Which printer the report goes to: what the SUMCHECK_PRINTER setting
// names, by the form of its value. One rule on every platform: a value the
// spooler knows as a printer is that printer, whatever characters its name
// holds (printers are named after their drivers); a URI is a network
// printer; a device name is a device; anything else holding a path's
// characters is a path. A value that names a file of the distribution in
// the current folder is never the printer, whatever its form: the report
// would be written into the copy being checked.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace sumcheck {

struct PrinterChoice {
  enum class Kind {
    Default,      // unset or empty: the first parallel port where the machine
                  // has one, else the default printer of the system's spooler
    Path,         // a device or a file, never a printer of the spooler
    Queue,        // a printer of the system's spooler, by its name
    QueueOrPath,  // the spooler's printer of that name, asked at the first
                  // byte; where it knows none, a device or a file
    Uri,          // a network printer, named by an ipp:// or ipps:// URI
  };
  Kind kind = Kind::Default;
  std::string name;  // the value as given (a URI's scheme in small letters)
  friend bool operator==(const PrinterChoice&, const PrinterChoice&) = default;
};

enum class PrinterNaming {
  // A '/' makes a path (no queue's name holds one), a '.' or '\' a path
  // unless the spooler knows the name; ipp:// and ipps:// URIs name network
  // printers.
  Posix,
  // A device name (LPT1, PRN, COM1, NUL...) and a device or file path
  // beginning \\.\ or \\?\ are paths; \\server\printer names a shared
  // printer; a '/', '\', ':' or '.' elsewhere makes a path unless the
  // spooler knows the name.
  Windows,
};

// `setting`: the value, or nullptr when it is not set. A value of any
// other form names a printer of the spooler: `office`, `HP_4250`. Write
// `./report` for a file whose name has no '.'.
PrinterChoice choose_printer(const char* setting, PrinterNaming naming);

// Whether `setting` names one of the distribution's files `guarded` in the
// current folder, as the program finds them: its last names equal to the
// components of one of them (a name with folders has several) exactly or
// ignoring case, and what is left of it the current folder (none, or
// one that `is_current_folder` says is it: `.`, the folder's own path, a
// way round to it). Whether such a file is there does not matter: a value
// naming a missing one would create it.
bool names_a_guarded_file(std::string_view setting, const std::vector<std::string>& guarded,
                          PrinterNaming naming,
                          const std::function<bool(const std::string&)>& is_current_folder);

}  // namespace sumcheck
