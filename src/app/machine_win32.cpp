// The Windows machine: a console through its screen buffer and key
// records, or plain bytes through pipes and files; Win32 files; the
// printer device or the print spooler.
#include "app/machine.h"

#include <windows.h>

#include <thread>

#include "files/file_access_win32.h"
#include "keys/console_key_source_win32.h"
#include "keys/handle_key_source_win32.h"
#include "manifest/manifest.h"
#include "os/console_session_win32.h"
#include "print/make_printer_port_win32.h"
#include "screen/console_display_win32.h"
#include "screen/handle_sink_win32.h"
#include "screen/stream_display.h"

namespace sumcheck {

namespace {

bool is_console(HANDLE h) {
  DWORD mode = 0;
  return h != nullptr && h != INVALID_HANDLE_VALUE && ::GetConsoleMode(h, &mode) != 0;
}

HANDLE standard_handle(DWORD which) {
  const HANDLE h = ::GetStdHandle(which);
  return h == INVALID_HANDLE_VALUE ? nullptr : h;
}

std::unique_ptr<PrinterPort> printer_from_environment(const SpoolerLimits& limits) {
  std::string value;
  const bool set = printer_setting(value);
  Manifest manifest;
  initialise_manifest(manifest);
  return make_printer_port(set ? value.c_str() : nullptr, limits, entry_names(manifest));
}

}  // namespace

struct Machine::Devices {
  HANDLE in = standard_handle(STD_INPUT_HANDLE);
  HANDLE out = standard_handle(STD_OUTPUT_HANDLE);
  bool console_in = is_console(in);
  bool console_out = is_console(out);
  HandleSink sink{out};
};

Machine::Machine(const SpoolerLimits& spooler_limits)
    : devices_(std::make_unique<Devices>()),
      files_(std::make_unique<Win32FileAccess>()),
      printer_(printer_from_environment(spooler_limits)) {
  const Devices& d = *devices_;
  if (d.console_out) width_ = console_window_columns(d.out) >= 80 ? 80 : 40;
}

Machine::~Machine() {
  display_.reset();
  console_session::restore();
}

const std::string& Machine::output_failure() const {
  return devices_->sink.failure();
}

void Machine::attach(TextScreen& screen) {
  Devices& d = *devices_;
  if (d.console_in || d.console_out) {
    console_session::begin(d.console_in ? d.in : nullptr, d.console_out ? d.out : nullptr);
  }
  if (d.console_out) {
    display_ = std::make_unique<ConsoleDisplay>(d.out);
  } else {
    // Windows text: every line ends in CR LF, as the printed report's do.
    display_ = std::make_unique<StreamDisplay>(d.sink, screen, "\r\n");
  }
  // A console's keys are read as records whatever the display; a pipe or a
  // file gives bytes.
  if (d.console_in && console_session::enter_key_mode()) {
    keys_ = std::make_unique<ConsoleKeySource>(d.in);
  } else {
    keys_ = std::make_unique<HandleKeySource>(d.in);
  }
}

std::unique_ptr<FileAccess> make_file_access(std::string directory) {
  return std::make_unique<Win32FileAccess>(std::move(directory));
}

unsigned usable_cores() {
  return std::thread::hardware_concurrency();
}

std::string_view platform_help() {
  return "\n"
         "In cmd:         set SUMCHECK_EXIT_STATUS=verdict\n"
         "In PowerShell:  $env:SUMCHECK_EXIT_STATUS = \"verdict\"\n"
         "\n"
         "The manual: SUMCHECK.TXT, beside sumcheck.exe\n";
}

}  // namespace sumcheck
