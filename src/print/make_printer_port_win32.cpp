#include "print/make_printer_port_win32.h"

#include <windows.h>

#include "os/wide_text_win32.h"
#include "print/device_printer_win32.h"
#include "print/printer_choice.h"
#include "print/spooler_printer.h"
#include "print/spooler_win32.h"

namespace sumcheck {

namespace {

std::unique_ptr<PrinterPort> spooler_port(const std::string& name, const SpoolerLimits& limits,
                                          std::unique_ptr<PrinterPort> otherwise) {
  return std::make_unique<SpoolerPrinterPort>(std::make_unique<Win32Spooler>(widen(name, CP_UTF8)), limits,
                                              std::move(otherwise));
}

// LPT1 when the machine has one, else the spooler's default printer; the
// choice is made at the first byte.
class DefaultPrinter : public PrinterPort {
 public:
  explicit DefaultPrinter(const SpoolerLimits& limits) : limits_(limits) {}
  PrinterStatus send(unsigned char byte) override {
    if (chosen_ == nullptr) {
      bool missing = false;
      if (port_.open(missing) || !missing) {
        chosen_ = &port_;  // a port that exists but fails is its own error
      } else {
        spooler_ = spooler_port("", limits_, nullptr);
        spooler_->while_waiting(meanwhile_);
        chosen_ = spooler_.get();
      }
    }
    return chosen_->send(byte);
  }
  PrinterStatus finish() override { return chosen_ != nullptr ? chosen_->finish() : PrinterStatus{}; }
  void while_waiting(const std::function<void()>& meanwhile) override {
    port_.while_waiting(meanwhile);
    if (spooler_ != nullptr) spooler_->while_waiting(meanwhile);
    meanwhile_ = meanwhile;
  }

 private:
  SpoolerLimits limits_;
  DevicePrinterPort port_{L"LPT1", false};
  std::unique_ptr<PrinterPort> spooler_;
  PrinterPort* chosen_ = nullptr;
  std::function<void()> meanwhile_;
};

std::wstring full_path(const std::wstring& path) {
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
  return !here.empty() && ::CompareStringOrdinal(here.c_str(), static_cast<int>(here.size()), there.c_str(),
                                                 static_cast<int>(there.size()), TRUE) == CSTR_EQUAL;
}

}  // namespace

std::unique_ptr<PrinterPort> make_printer_port(const char* setting, const SpoolerLimits& limits,
                                               const std::vector<std::string>& guarded) {
  const PrinterChoice choice = choose_printer(setting, PrinterNaming::Windows);
  const bool may_be_a_file =
      choice.kind != PrinterChoice::Kind::Default && choice.kind != PrinterChoice::Kind::Uri;
  if (may_be_a_file && names_a_guarded_file(choice.name, guarded, PrinterNaming::Windows, is_current_folder))
    return std::make_unique<AbsentPrinterPort>();
  switch (choice.kind) {
    case PrinterChoice::Kind::Default: return std::make_unique<DefaultPrinter>(limits);
    case PrinterChoice::Kind::Path:
      return std::make_unique<DevicePrinterPort>(widen(choice.name, CP_UTF8), true);
    case PrinterChoice::Kind::QueueOrPath:
      return spooler_port(choice.name, limits,
                          std::make_unique<DevicePrinterPort>(widen(choice.name, CP_UTF8), true));
    case PrinterChoice::Kind::Queue:
    case PrinterChoice::Kind::Uri: break;
  }
  return spooler_port(choice.name, limits, nullptr);
}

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

}  // namespace sumcheck
