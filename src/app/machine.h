// The machine the program runs on: the display and the key source that fit
// standard input and output, the file system and the printer; set up at
// start and given back at the end. One implementation per platform
// (machine_posix.cpp, machine_win32.cpp); main and the maintainer's tool
// see only this.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "files/file_access.h"
#include "keys/key_source.h"
#include "print/printer_port.h"
#include "print/spooler_limits.h"
#include "screen/display.h"

namespace sumcheck {

class TextScreen;

class Machine {
 public:
  // Looks at standard input and output and at what kind of screen they
  // are.
  Machine();
  // Gives the screen and the keyboard back, if that was not done already.
  ~Machine();
  Machine(const Machine&) = delete;
  Machine& operator=(const Machine&) = delete;

  // 80 on a screen of at least 80 columns at start (and off a screen), else
  // 40; it never changes while the program runs.
  int screen_width() const { return width_; }

  // Makes the display and the key source for `screen`.
  void attach(TextScreen& screen);
  Display& display() { return *display_; }
  KeySource& keys() { return *keys_; }
  // Manifest names in the current directory.
  FileAccess& files() { return *files_; }
  // Makes the printer the settings name; nothing is opened before the first
  // byte. `spooler_limits`: how long a print spooler may keep the program
  // waiting (the shipped ones, or a test build's short ones); `meanwhile`:
  // what the program does while the printer keeps it waiting (the
  // console's while_waiting), called only while a byte or the report's end
  // is sent; `guarded`: the distribution's names, which are never the
  // printer.
  void attach_printer(const SpoolerLimits& spooler_limits, const Meanwhile& meanwhile,
                      const std::vector<std::string>& guarded = {});
  PrinterPort& printer() { return *printer_; }
  // Why standard output lost what was written to it (a write failed, or it
  // was closed at start), as the system words it; empty while it did not.
  const std::string& output_failure() const;

 private:
  // What each platform keeps besides (descriptors, the output sink, the
  // terminal's description). Declared first, so that the devices below,
  // which may write through it, go before it does.
  struct Devices;
  std::unique_ptr<Devices> devices_;
  int width_ = 80;
  std::unique_ptr<FileAccess> files_;
  std::unique_ptr<PrinterPort> printer_;  // from attach_printer
  std::unique_ptr<Display> display_;      // from attach
  std::unique_ptr<KeySource> keys_;       // from attach
};

// The file system for names in `directory`, for the maintainer's tool.
std::unique_ptr<FileAccess> make_file_access(std::string directory);

// The cores this process may run on (on Linux its affinity mask, which
// `taskset` narrows); 0 when the system cannot tell.
unsigned usable_cores();

// The end of --help that holds on this platform only: what it reads besides
// the program's own settings, and where the manual is; every line ends
// with "\n".
std::string_view platform_help();

// The platform's own command line that asks for --help ("/?" on Windows),
// or empty where there is none.
std::string_view platform_help_option();

}  // namespace sumcheck
