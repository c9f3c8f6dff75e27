/*
 * Turns the text of SUMCHECK_PRINTER into a printer port, and reads that text from the
 * environment. choose_printer sorts the setting into a kind, and the switch builds the port for
 * it. For the default kind the decision between LPT1 and the spooler waits for the first send;
 * later bytes and finish go to the port chosen then.
 */
#include "platform/windows/printer_setting.h"

#include <windows.h>

#include "platform/printer_choice.h"
#include "platform/windows/printer_device.h"
#include "platform/windows/spooler_port.h"
#include "platform/windows/wide_text.h"

namespace sumcheck {

namespace {

// LPT1 when the machine has one, else the spooler's default printer; the
// choice is made at the first byte.
class DefaultPrinter : public PrinterPort {
 public:
  PrinterStatus send(unsigned char byte) override {
    if (!chosen_) {
      bool missing = false;
      if (port_.open(missing) || !missing) {
        chosen_ = &port_;  // a port that exists but fails is its own error
      } else {
        spooler_ = std::make_unique<SpoolerPrinter>(std::wstring());
        chosen_ = spooler_.get();
      }
    }
    return chosen_->send(byte);
  }
  // Before the first byte nothing is chosen, and finishing then succeeds without touching a
  // printer.
  PrinterStatus finish() override { return chosen_ != nullptr ? chosen_->finish() : PrinterStatus{}; }

 private:
  Win32DevicePrinter port_{L"LPT1", false};
  std::unique_ptr<SpoolerPrinter> spooler_;
  PrinterPort* chosen_ = nullptr;
};

}  // namespace

std::unique_ptr<PrinterPort> printer_for_setting(const char* setting) {
  const PrinterChoice choice = choose_printer(setting, PrinterNaming::Windows);
  switch (choice.kind) {
    case PrinterChoice::Kind::Default: return std::make_unique<DefaultPrinter>();
    case PrinterChoice::Kind::Path:
      return std::make_unique<Win32DevicePrinter>(widen(choice.name, CP_UTF8), true);
    case PrinterChoice::Kind::Queue:
    case PrinterChoice::Kind::Uri: break;
  }
  return std::make_unique<SpoolerPrinter>(widen(choice.name, CP_UTF8));
}

bool printer_setting(std::string& value) {
  const wchar_t* name = L"SUMCHECK_PRINTER";
  const DWORD size = ::GetEnvironmentVariableW(name, nullptr, 0);
  if (size == 0) return false;
  std::wstring wide(size, L'\0');
  const DWORD n = ::GetEnvironmentVariableW(name, wide.data(), size);
  // The first call counts the ending null and the second does not: LPT1 gives 5, then 4. A value
  // that grew in between gives n >= size and is read as empty.
  wide.resize(n < size ? n : 0);
  value = narrow(wide, CP_UTF8);
  return true;
}

}  // namespace sumcheck
