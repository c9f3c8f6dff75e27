/*
 * Turns the setting into a port for a POSIX machine. The value is classified by its form, then
 * checked against the guarded files, and its kind selects a device port, a spooler port, or a
 * spooler port that holds a device port to fall back on. Only an unset value looks at the machine,
 * with a stat that opens nothing.
 */
#include "print/make_printer_port.h"

#include <sys/stat.h>

#include "print/cups_session_posix.h"
#include "print/device_printer.h"
#include "print/forked_spooler_posix.h"
#include "print/printer_choice.h"
#include "print/ran_clock_posix.h"
#include "print/spooler_printer.h"

namespace sumcheck {

namespace {

// `otherwise` is the port to fall back on, owned by the new one; null means there is none.
std::unique_ptr<PrinterPort> spooler_port(const PrinterChoice& choice, const SpoolerLimits& limits,
                                          const Meanwhile& meanwhile,
                                          std::unique_ptr<PrinterPort> otherwise) {
  // `choice` is captured by value because the function is handed on to the spooler, while the
  // caller's own copy ends when make_printer_port returns.
  auto session = [choice]() -> std::unique_ptr<Spooler> { return std::make_unique<CupsSession>(choice); };
  return std::make_unique<SpoolerPrinterPort>(std::make_unique<ForkedSpooler>(session, limits.answer), limits,
                                              std::move(otherwise), meanwhile, ran_time());
}

// The same folder as the current one, however the path reaches it.
bool is_current_folder(const std::string& folder) {
  struct stat here {};
  struct stat there {};
  // An inode number is unique only within its file system, so the device must match too. A folder
  // that cannot be examined does not count as the current one.
  return ::stat(".", &here) == 0 && ::stat(folder.c_str(), &there) == 0 && here.st_dev == there.st_dev &&
         here.st_ino == there.st_ino;
}

}  // namespace

std::filesystem::path machine_parallel_port() {
  return "/dev/lp0";
}

std::unique_ptr<PrinterPort> make_printer_port(const char* setting, const SpoolerLimits& limits,
                                               const Meanwhile& meanwhile,
                                               const std::filesystem::path& parallel_port,
                                               const std::vector<std::string>& guarded) {
  const PrinterChoice choice = choose_printer(setting, PrinterNaming::Posix);
  const bool may_be_a_file =
      choice.kind != PrinterChoice::Kind::Default && choice.kind != PrinterChoice::Kind::Uri;
  if (may_be_a_file && names_a_guarded_file(choice.name, guarded, PrinterNaming::Posix, is_current_folder))
    return std::make_unique<AbsentPrinterPort>();
  // The references captured here are good only during this call, which is as long as the lambda
  // lives.
  auto device = [&](const std::filesystem::path& path, bool create) {
    return std::make_unique<DevicePrinterPort>(path, create, meanwhile);
  };
  switch (choice.kind) {
    case PrinterChoice::Kind::Path: return device(choice.name, true);
    case PrinterChoice::Kind::QueueOrPath:
      return spooler_port(choice, limits, meanwhile, device(choice.name, true));
    case PrinterChoice::Kind::Queue:
    case PrinterChoice::Kind::Uri: return spooler_port(choice, limits, meanwhile, nullptr);
    case PrinterChoice::Kind::Default: break;
  }
  struct stat st {};
  // `create` is false here: a parallel port that has gone by the first byte must not come back as
  // an ordinary file.
  if (::stat(parallel_port.c_str(), &st) == 0) return device(parallel_port, false);
  return spooler_port(choice, limits, meanwhile, nullptr);
}

}  // namespace sumcheck
