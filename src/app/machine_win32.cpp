// The Windows machine: a console through its screen buffer and key
// records, or plain bytes through pipes and files; Win32 files; the
// printer device or the print spooler.
#include "app/machine.h"

#include <windows.h>

#include <thread>

#include "files/file_access_win32.h"
#include "keys/console_key_source_win32.h"
#include "keys/handle_key_source_win32.h"
#include "os/console_session_win32.h"
#include "os/wide_text_win32.h"
#include "print/make_printer_port.h"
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

// SUMCHECK_PRINTER as the environment holds it, in UTF-8; false when unset.
bool printer_setting(std::string& value) {
  const wchar_t* name = L"SUMCHECK_PRINTER";
  const DWORD size = ::GetEnvironmentVariableW(name, nullptr, 0);
  if (size == 0) return false;
  std::wstring wide(size, L'\0');
  const DWORD n = ::GetEnvironmentVariableW(name, wide.data(), size);
  wide.resize(n < size ? n : 0);
  value = narrow(wide, CP_UTF8);
  return true;
}

}  // namespace

struct Machine::Devices {
  HANDLE in = standard_handle(STD_INPUT_HANDLE);
  HANDLE out = standard_handle(STD_OUTPUT_HANDLE);
  bool console_in = is_console(in);
  bool console_out = is_console(out);
  HandleSink sink{out};
};

Machine::Machine() : devices_(std::make_unique<Devices>()), files_(std::make_unique<Win32FileAccess>()) {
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
  // The control handler always: Ctrl-C in the console the program was
  // started from reaches it even when no standard handle is that console
  // (`sumcheck < NUL > report.txt`), and ends it as an interrupted program.
  console_session::begin(d.console_in ? d.in : nullptr, d.console_out ? d.out : nullptr);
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

void Machine::attach_printer(const SpoolerLimits& spooler_limits, const Meanwhile& meanwhile,
                             const std::vector<std::string>& guarded) {
  std::string value;
  const bool set = printer_setting(value);
  printer_ = make_printer_port(set ? value.c_str() : nullptr, spooler_limits, meanwhile,
                               machine_parallel_port(), guarded);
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

std::string_view platform_help_option() {
  return "/?";
}

}  // namespace sumcheck
