/*
 * Tries the device printer on system objects that stand in for a printer: files, FIFOs, /dev/full
 * and a lowered file size limit. The status-line table needs no device; the other tests each get a
 * fresh temporary folder from the fixture, which removes it afterwards. Outcomes are compared as
 * error numbers: 27 for paper, 57 for I/O, 24 for a time-out or a path that does not open.
 */
#include "print/device_printer.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/lp.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "os/unique_fd_posix.h"
#include "print/device_printer_posix.h"

namespace sumcheck {
namespace {

namespace fs = std::filesystem;

class PrinterDevice : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the chosen name over the X's, so this must be a writable array.
    char pattern[] = "/tmp/sumcheck-printer-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    dir_ = pattern;
    // Ignored, the signal leaves write to fail with EPIPE; its default action would end the test
    // process.
    old_pipe_ = std::signal(SIGPIPE, SIG_IGN);  // as the program does
  }
  void TearDown() override {
    std::signal(SIGPIPE, old_pipe_);
    fs::remove_all(dir_);
  }
  static int error_of(DevicePrinterPort& port, const std::string& bytes) {
    // Stops at the first failure and returns its number; the bytes after it are not sent.
    for (char c : bytes) {
      const int e = printer_error_number(port.send(static_cast<unsigned char>(c)));
      if (e != 0) return e;
    }
    return 0;
  }
  fs::path dir_;
  void (*old_pipe_)(int) = nullptr;
};

TEST(StatusLines, ParallelPortLinesToPrinterStatus) {
  const int fine = LP_PSELECD | LP_PERRORP;
  const struct {
    int lines;
    int error_number;
  } cases[] = {
      {fine, 0},
      {fine | LP_POUTPA, 27},
      {LP_PSELECD, 57},  // error line active
      {LP_PERRORP, 24},  // off line
      {LP_POUTPA, 27},   // all three: paper out wins
      {LP_PSELECD | LP_POUTPA, 27},
      {0, 57},                         // error and off line: the error wins
      {fine | LP_PBUSY | LP_PACK, 0},  // other lines do not matter
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.lines);
    EXPECT_EQ(printer_error_number(status_from_lp_lines(c.lines)), c.error_number);
  }
}

TEST_F(PrinterDevice, AFileTheUserNamedIsCreatedAndAppendedTo) {
  const fs::path file = dir_ / "report.prn";
  DevicePrinterPort port(file.string(), true);
  EXPECT_FALSE(fs::exists(file));  // nothing before the first byte
  EXPECT_EQ(error_of(port, "row\r\n"), 0);
  // The first port is still open here. The second appends, so its bytes land after "row" and not
  // over it.
  DevicePrinterPort again(file.string(), true);
  EXPECT_EQ(error_of(again, "two\r\n"), 0);
  std::ifstream in(file, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  EXPECT_EQ(s.str(), "row\r\ntwo\r\n");
}

TEST_F(PrinterDevice, FailuresMapToTheirErrorNumbers) {
  // Opening a FIFO for writing without blocking fails when it has no reader. That gives 24 like a
  // missing path, but `missing` stays false, because the FIFO exists.
  ASSERT_EQ(::mkfifo((dir_ / "fifo").c_str(), 0600), 0);
  const struct {
    const char* what;
    std::string path;
    bool create;
    int error_number;
    bool missing;  // there is no such device or file at all
  } cases[] = {
      {"a full device is out of paper", "/dev/full", true, 27, false},
      {"a path in a missing folder cannot be opened", (dir_ / "no/such/lp").string(), true, 24, true},
      {"the default device is never created", (dir_ / "lp0").string(), false, 24, true},
      {"a FIFO with no reader", (dir_ / "fifo").string(), true, 24, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    DevicePrinterPort port(c.path, c.create);
    EXPECT_EQ(error_of(port, "x"), c.error_number);
    bool missing = false;
    // error_of has already made the one attempt to open, so this call only reads the remembered
    // answer.
    port.open(missing);
    EXPECT_EQ(missing, c.missing);
  }
  EXPECT_FALSE(fs::exists(dir_ / "lp0"));
}

TEST_F(PrinterDevice, AFileAtItsSizeLimitIsOutOfPaper) {
  // ulimit -f: the write past the limit fails with EFBIG (SIGXFSZ is
  // ignored, as the program does) and the report ends as on a full device.
  rlimit old{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
  // The hard limit must leave room for the soft limit of 10 set below; setrlimit refuses a soft
  // limit above the hard one.
  ASSERT_GT(old.rlim_max, rlim_t{10});  // RLIM_INFINITY included
  auto* old_xfsz = std::signal(SIGXFSZ, SIG_IGN);
  rlimit small = old;
  // Only the soft limit is lowered, since a process without privileges can raise that one again
  // but not the hard limit.
  small.rlim_cur = 10;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  DevicePrinterPort port((dir_ / "report.txt").string(), true);
  // The ten digits fill the file exactly to its limit; the x is the eleventh byte and the first to
  // fail.
  const int error = error_of(port, "0123456789x");
  ::setrlimit(RLIMIT_FSIZE, &old);
  std::signal(SIGXFSZ, old_xfsz);
  // Checked only after the limit and the signal handler are restored, so a failure message is not
  // itself written under the 10-byte limit.
  EXPECT_EQ(error, 27);
  EXPECT_EQ(fs::file_size(dir_ / "report.txt"), 10u);
}

TEST_F(PrinterDevice, AReaderThatGoesAwayIsAnIoError) {
  const fs::path fifo = dir_ / "fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // The reader must exist before the port opens the FIFO, or that open fails. It is non-blocking
  // because a blocking open would wait here for a writer.
  UniqueFd reader(::open(fifo.c_str(), O_RDONLY | O_NONBLOCK));
  ASSERT_TRUE(reader);
  DevicePrinterPort port(fifo.string(), true);
  EXPECT_EQ(error_of(port, "first"), 0);
  // Closes the only read end, so the next write gets EPIPE.
  reader.reset();
  EXPECT_EQ(error_of(port, "second"), 57);
}

TEST_F(PrinterDevice, APrinterThatStallsTimesOutAfterTheLimit) {
  const fs::path fifo = dir_ / "fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const UniqueFd reader(::open(fifo.c_str(), O_RDONLY | O_NONBLOCK));  // never reads
  ASSERT_TRUE(reader);
  int heard = 0;  // the program, heard while the device keeps it waiting
  DevicePrinterPort port(
      fifo.string(), true, [&] { ++heard; }, std::chrono::milliseconds(100));
  const auto start = std::chrono::steady_clock::now();
  int error = 0;
  // Sends succeed until the FIFO's buffer is full; the next one waits out the 100 ms and gives 24.
  // The bound of 1,048,576 bytes is far above the usual 64 KiB buffer and ends the loop even if no
  // send fails.
  for (int i = 0; i < (1 << 20) && error == 0; ++i) error = printer_error_number(port.send('z'));
  EXPECT_EQ(error, 24);
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(100));
  // Slices of about 25 ms allow several calls within the 100 ms; asking for just one keeps the
  // test steady on a slow machine.
  EXPECT_GT(heard, 0);
}

}  // namespace
}  // namespace sumcheck
