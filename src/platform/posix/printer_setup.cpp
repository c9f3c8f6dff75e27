/*
 * Turns a printer setting into the port that serves it: a path goes to a device port, a queue or a
 * URI to the spooler. With the default choice the parallel port is used if its path exists, else
 * the spooler's own default printer.
 */
#include "platform/posix/printer_setup.h"

#include <sys/stat.h>

#include "platform/posix/printer_device.h"
#include "platform/posix/spooler_printer.h"
#include "platform/printer_choice.h"

namespace sumcheck {

std::unique_ptr<PrinterPort> make_printer_port(const char* setting, const std::string& parallel_port) {
  PrinterChoice choice = choose_printer(setting, PrinterNaming::Posix);
  switch (choice.kind) {
    case PrinterChoice::Kind::Path: return std::make_unique<DevicePrinterPort>(choice.name, true);
    case PrinterChoice::Kind::Queue:
    case PrinterChoice::Kind::Uri: return std::make_unique<SpoolerPrinterPort>(std::move(choice));
    case PrinterChoice::Kind::Default: break;
  }
  struct stat st {};
  if (::stat(parallel_port.c_str(), &st) == 0)
    return std::make_unique<DevicePrinterPort>(parallel_port, false);
  return std::make_unique<SpoolerPrinterPort>(std::move(choice));
}

}  // namespace sumcheck
