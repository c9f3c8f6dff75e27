/*
 * Turns the setting into a port on Windows. The value's form and the guarded files are settled
 * when the port is made, but for an unset value the choice between parallel port and spooler is
 * put off to the first byte, inside a port that forwards to whichever it picked. Names arrive in
 * UTF-8 and are widened just before they reach a device or the spooler.
 */
#include "print/make_printer_port.h"

#include <windows.h>

#include "os/wide_text_win32.h"
#include "print/device_printer.h"
#include "print/printer_choice.h"
#include "print/spooler_printer.h"
#include "print/threaded_spooler_win32.h"

namespace sumcheck {

namespace {

// The spooler's calls on a worker of their own: the program gives up on
// one at its deadline and deletes the job through a handle of its own.
std::unique_ptr<PrinterPort> spooler_port(const std::string& name, const SpoolerLimits& limits,
                                          const Meanwhile& meanwhile,
                                          std::unique_ptr<PrinterPort> otherwise) {
  return std::make_unique<SpoolerPrinterPort>(windows_spooler(widen(name, CP_UTF8), limits.answer), limits,
                                              std::move(otherwise), meanwhile);
}

std::unique_ptr<PrinterPort> device(const std::string& path, const Meanwhile& meanwhile) {
  return std::make_unique<DevicePrinterPort>(widen(path, CP_UTF8), true, meanwhile);
}

// The parallel port when the machine has one, else the spooler's default
// printer; the choice is made at the first byte.
class DefaultPrinter : public PrinterPort {
 public:
  // Limits and callback are kept as copies, since the spooler port may be built long after the
  // constructor's arguments are gone.
  DefaultPrinter(const SpoolerLimits& limits, const Meanwhile& meanwhile,
                 const std::filesystem::path& parallel_port)
      : limits_(limits), meanwhile_(meanwhile), port_(parallel_port, false, meanwhile) {}
  PrinterStatus send(unsigned char byte) override {
    // Decided once: later bytes go to the same port, so a report is never split between two
    // printers.
    if (chosen_ == nullptr) {
      bool missing = false;
      // Only a missing port leads to the spooler. One that opens is used, and so is one that is
      // there but fails to open, so that its failure is reported.
      if (port_.open(missing) || !missing) {
        chosen_ = &port_;  // a port that exists but fails is its own error
      } else {
        spooler_ = spooler_port("", limits_, meanwhile_, nullptr);
        chosen_ = spooler_.get();
      }
    }
    return chosen_->send(byte);
  }
  // With no byte sent nothing was chosen, and an empty report ends well without opening anything.
  PrinterStatus finish() override { return chosen_ != nullptr ? chosen_->finish() : PrinterStatus{}; }

 private:
  SpoolerLimits limits_;
  Meanwhile meanwhile_;
  DevicePrinterPort port_;
  std::unique_ptr<PrinterPort> spooler_;
  // Points at port_ or at what spooler_ owns; null until the first byte.
  PrinterPort* chosen_ = nullptr;
};

std::wstring full_path(const std::wstring& path) {
  // Asked with no buffer, the call returns the size needed with the closing null; with a buffer,
  // the length without it. For C:\dist that is 8, then 7.
  const DWORD size = ::GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
  if (size == 0) return {};
  std::wstring full(size, L'\0');
  const DWORD n = ::GetFullPathNameW(path.c_str(), size, full.data(), nullptr);
  full.resize(n < size ? n : 0);
  while (full.size() > 3 && (full.back() == L'\\' || full.back() == L'/')) full.pop_back();
  return full;
}

// The same folder as the current one, its path compared as Windows does.
bool is_current_folder(const std::string& folder) {
  const std::wstring here = full_path(L".");
  const std::wstring there = full_path(widen(folder, CP_UTF8));
  // An empty `here` means the current folder could not be resolved, and it must not compare equal
  // to another empty path. TRUE asks for a comparison that ignores case.
  return !here.empty() && ::CompareStringOrdinal(here.c_str(), static_cast<int>(here.size()), there.c_str(),
                                                 static_cast<int>(there.size()), TRUE) == CSTR_EQUAL;
}

}  // namespace

std::filesystem::path machine_parallel_port() {
  return L"LPT1";
}

std::unique_ptr<PrinterPort> make_printer_port(const char* setting, const SpoolerLimits& limits,
                                               const Meanwhile& meanwhile,
                                               const std::filesystem::path& parallel_port,
                                               const std::vector<std::string>& guarded) {
  const PrinterChoice choice = choose_printer(setting, PrinterNaming::Windows);
  const bool may_be_a_file =
      choice.kind != PrinterChoice::Kind::Default && choice.kind != PrinterChoice::Kind::Uri;
  if (may_be_a_file && names_a_guarded_file(choice.name, guarded, PrinterNaming::Windows, is_current_folder))
    return std::make_unique<AbsentPrinterPort>();
  switch (choice.kind) {
    case PrinterChoice::Kind::Default:
      return std::make_unique<DefaultPrinter>(limits, meanwhile, parallel_port);
    case PrinterChoice::Kind::Path: return device(choice.name, meanwhile);
    case PrinterChoice::Kind::QueueOrPath:
      return spooler_port(choice.name, limits, meanwhile, device(choice.name, meanwhile));
    case PrinterChoice::Kind::Queue:
    // The Windows naming never yields Uri; it is listed so that the switch covers each kind.
    case PrinterChoice::Kind::Uri: break;
  }
  return spooler_port(choice.name, limits, meanwhile, nullptr);
}

}  // namespace sumcheck
