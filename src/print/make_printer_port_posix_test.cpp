#include "print/make_printer_port.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "print/device_printer.h"
#include "print/spooler_printer.h"

namespace sumcheck {
namespace {

namespace fs = std::filesystem;

TEST(PrinterSetup, ThePortForEachSetting) {
  char pattern[] = "/tmp/sumcheck-setup-XXXXXX";
  ASSERT_NE(::mkdtemp(pattern), nullptr);
  const fs::path dir = pattern;
  const fs::path port = dir / "lp0";
  std::ofstream(port).close();
  const struct {
    const char* setting;
    std::string parallel_port;
    bool device;  // else the spooler
  } cases[] = {
      {"/dev/usb/lp1", port.string(), true},
      {"reports/sums.prn", port.string(), true},
      {"report.prn", port.string(), false},  // the spooler's, should it know a queue of that name
      {"office", port.string(), false},
      {"ipp://printer.local/ipp/print", port.string(), false},
      {nullptr, port.string(), true},  // the machine has a parallel port
      {"", port.string(), true},
      {nullptr, (dir / "no-lp0").string(), false},  // it has none: the spooler's default
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.setting == nullptr ? "unset" : c.setting);
    const std::unique_ptr<PrinterPort> p = make_printer_port(c.setting, {}, {}, c.parallel_port);
    EXPECT_EQ(dynamic_cast<DevicePrinterPort*>(p.get()) != nullptr, c.device);
    EXPECT_EQ(dynamic_cast<SpoolerPrinterPort*>(p.get()) != nullptr, !c.device);
  }
  EXPECT_FALSE(fs::exists("report.prn"));  // nothing is opened before the first byte
  fs::remove_all(dir);
}

}  // namespace
}  // namespace sumcheck
