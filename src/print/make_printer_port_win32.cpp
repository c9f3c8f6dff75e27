#include "print/make_printer_port.h"

#include <windows.h>

#include "os/wide_text_win32.h"
#include "print/device_printer.h"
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

// The parallel port when the machine has one, else the spooler's default
// printer; the choice is made at the first byte.
class DefaultPrinter : public PrinterPort {
 public:
  DefaultPrinter(const SpoolerLimits& limits, const std::filesystem::path& parallel_port)
      : limits_(limits), port_(parallel_port, false) {}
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
  DevicePrinterPort port_;
  std::unique_ptr<PrinterPort> spooler_;
  PrinterPort* chosen_ = nullptr;
  std::function<void()> meanwhile_;
};

}  // namespace

std::filesystem::path machine_parallel_port() {
  return L"LPT1";
}

std::unique_ptr<PrinterPort> make_printer_port(const char* setting, const SpoolerLimits& limits,
                                               const std::filesystem::path& parallel_port) {
  const PrinterChoice choice = choose_printer(setting, PrinterNaming::Windows);
  switch (choice.kind) {
    case PrinterChoice::Kind::Default: return std::make_unique<DefaultPrinter>(limits, parallel_port);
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

}  // namespace sumcheck
