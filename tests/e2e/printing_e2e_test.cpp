// The printed report through a print spooler: the built program in a real
// terminal, printing to an IPP printer and a print server of the test's own.
// What arrives is compared byte for byte with the report a file receives.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "e2e_support.h"
#include "print_servers.h"

namespace sumcheck::e2e {
namespace {

using namespace std::chrono_literals;

const std::string kDone = "Were all done!!!";
const std::string kTitle = "sumcheck sums report";

struct Outcome {
  std::vector<std::string> screen;  // once the program has ended
  std::string exit_status;
  bool has_row(const std::string& row) const {
    for (const auto& r : screen) {
      if (r == row) return true;
    }
    return false;
  }
};

// The calculation mode on a copy of the distribution (with four Bad entries
// when `damaged`), in a terminal: the table's two prompts, then `answers` to
// the print question and the selection. `meanwhile` runs once they are given.
Outcome run_report(const fs::path& work, const std::string& env, const std::vector<std::string>& answers,
                   bool damaged = true, std::chrono::seconds limit = 20s,
                   const std::function<void()>& meanwhile = nullptr) {
  const fs::path dir = work / "dist";
  fs::create_directories(work);
  copy_distribution(dir);
  if (damaged) damage(dir);
  Tmux term(work, terminal_command(dir, SUMCHECK_ACCESS_WORD, env));
  const char* const prompts[] = {"HIT ENTER TO DISPLAY SUMCHECKS?", "Hit enter to continue ?",
                                 "Want to print these out y/n?", "Want all  or just the failed   A or F  ?"};
  for (const char* p : {prompts[0], prompts[1]}) {
    EXPECT_TRUE(term.wait_for_text(p)) << p;
    term.send_keys("Enter");
  }
  for (std::size_t i = 0; i < answers.size(); ++i) {
    EXPECT_TRUE(term.wait_for_text(prompts[2 + i])) << prompts[2 + i];
    term.send_text(answers[i]);
    term.send_keys("Enter");
  }
  if (meanwhile) meanwhile();
  Outcome out;
  EXPECT_TRUE(wait_for_file(dir / ".stty-after", limit)) << "the program did not end";
  out.exit_status = read_text(dir / ".exit");
  out.screen = term.screen();
  return out;
}

// The report as the file printer receives it, for the damaged distribution.
std::string report_in_a_file(const fs::path& work, const std::string& selection) {
  const fs::path file = work / "report.prn";
  const Outcome o = run_report(work, "SUMCHECK_PRINTER=" + quoted(file.string()), {"y", selection});
  EXPECT_TRUE(o.has_row(kDone));
  const std::string report = read_text(file);
  EXPECT_EQ(std::count(report.begin(), report.end(), '\n'), selection == "a" ? 21 : 4);
  return report;
}

std::string printer_setting(const std::string& value) {
  return " SUMCHECK_PRINTER=" + quoted(value);
}

TEST(SpoolerPrinting, ReportArrivesByteForByteAsInAFile) {
  TempDir tmp;
  IppPrinter printer(tmp.path() / "printer");
  PrintServer server(tmp.path() / "server",
                     {{"office", PrintServer::capture_device()}, {"raw", printer.uri()}}, "office");
  const std::string local = spooler_environment(tmp.path(), server.socket());
  const struct {
    const char* what;
    std::string env;
    bool at_printer;  // else at the capture device of "office"
  } cases[] = {
      {"a queue of the print server", local + printer_setting("office"), false},
      {"the print server at its TCP address",
       spooler_environment(tmp.path(), server.address()) + printer_setting("office"), false},
      {"a raw queue to a network printer", local + printer_setting("raw"), true},
      {"a network printer by its URI", local + printer_setting(printer.uri()), true},
  };
  for (const std::string selection : {"a", "f"}) {
    const std::string expected = report_in_a_file(tmp.path() / ("file-" + selection), selection);
    for (const auto& c : cases) {
      SCOPED_TRACE(c.what + std::string(", selection ") + selection);
      const std::size_t captured = server.captured().size(), documents = printer.documents().size();
      const fs::path work = tmp.path() / ("run-" + std::to_string(captured + documents));
      const Outcome o = run_report(work, c.env, {"y", selection});
      EXPECT_TRUE(o.has_row(kDone));
      EXPECT_EQ(o.exit_status, "0\n");
      if (c.at_printer) {
        const auto received = printer.documents();
        ASSERT_EQ(received.size(), documents + 1);
        EXPECT_EQ(received.back().bytes, expected);
        EXPECT_EQ(received.back().format, "text/plain");
      } else {
        const auto jobs = server.captured();
        ASSERT_EQ(jobs.size(), captured + 1);
        EXPECT_EQ(jobs.back().bytes, expected);
        EXPECT_EQ(jobs.back().format, "text/plain");
        EXPECT_EQ(jobs.back().queue, "office");
        EXPECT_EQ(jobs.back().title, kTitle);  // how the queue shows it
      }
    }
  }
  EXPECT_EQ(server.jobs_not_done(), "");
}

// Unset, SUMCHECK_PRINTER means a parallel port first.
bool has_parallel_port() {
  return fs::exists("/dev/lp0");
}

TEST(SpoolerPrinting, UnsetTheDefaultIsTheDestinationLpWouldChoose) {
  if (has_parallel_port()) GTEST_SKIP() << "this machine has /dev/lp0, which comes before the spooler";
  TempDir tmp;
  const std::string expected = report_in_a_file(tmp.path() / "file", "a");
  std::vector<PrintServer::Queue> queues;
  for (const char* q : {"server-default", "user-default", "printer-variable", "lpdest-variable"}) {
    queues.push_back({q, PrintServer::capture_device()});
  }
  PrintServer server(tmp.path() / "server", queues, "server-default");
  const std::string env = spooler_environment(tmp.path(), server.socket());
  const struct {
    const char* what;
    std::string more_env;
    const char* queue;
  } cases[] = {
      {"the server's default", "", "server-default"},
      {"lpoptions over the server's default", "", "user-default"},
      {"PRINTER over lpoptions", " PRINTER=printer-variable", "printer-variable"},
      {"LPDEST over PRINTER", " PRINTER=printer-variable LPDEST=lpdest-variable", "lpdest-variable"},
  };
  int run = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    if (std::string(c.queue) == "user-default") {
      fs::create_directories(tmp.path() / "home/.cups");
      std::ofstream(tmp.path() / "home/.cups/lpoptions") << "Default user-default\n";
    }
    const Outcome o = run_report(tmp.path() / ("run-" + std::to_string(run++)), env + c.more_env, {"y", "a"});
    EXPECT_TRUE(o.has_row(kDone));
    const auto jobs = server.captured();
    ASSERT_EQ(jobs.size(), static_cast<std::size_t>(run));
    EXPECT_EQ(jobs.back().queue, c.queue);
    EXPECT_EQ(jobs.back().bytes, expected);
  }
}

TEST(SpoolerPrinting, NothingIsAskedOfTheSpoolerUntilThereIsSomethingToPrint) {
  TempDir tmp;
  PrintServer server(tmp.path() / "server", {{"office", PrintServer::capture_device()}}, "office");
  const std::string env = spooler_environment(tmp.path(), server.socket()) + printer_setting("office");
  const struct {
    const char* what;
    std::vector<std::string> answers;
  } cases[] = {
      {"no report", {"n"}},
      {"only the failed ones, and none failed", {"y", "f"}},
  };
  int run = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const Outcome o = run_report(tmp.path() / ("run-" + std::to_string(run++)), env, c.answers, false);
    EXPECT_TRUE(o.has_row(kDone));
    EXPECT_EQ(server.requests(), "");
    EXPECT_TRUE(server.captured().empty());
  }
  // The server's log does see a report that prints.
  run_report(tmp.path() / "run-printed", env, {"y", "a"}, false);
  EXPECT_NE(server.requests().find("Create-Job"), std::string::npos);
}

TEST(SpoolerPrinting, NoPrinterSetUpAtAllIsErrorTwentyFour) {
  if (has_parallel_port()) GTEST_SKIP() << "this machine has /dev/lp0, which comes before the spooler";
  TempDir tmp;
  PrintServer server(tmp.path() / "server", {});
  const struct {
    const char* what;
    std::string env;
  } cases[] = {
      {"a print server without printers", spooler_environment(tmp.path(), server.socket())},
      {"no print server", spooler_environment(tmp.path(), (tmp.path() / "no-server.sock").string())},
  };
  int run = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const Outcome o = run_report(tmp.path() / ("run-" + std::to_string(run++)), c.env, {"y", "a"});
    EXPECT_TRUE(o.has_row("Error 24  at pgm-ctr: 520"));
    EXPECT_FALSE(o.has_row(kDone));
    EXPECT_EQ(o.exit_status, "0\n");
  }
}

// A printer, a print server with the queues "raw" (to the printer) and
// "capture" (to the capture device), fresh for each case, since a fault
// stays with the printer that met it.
struct Rig {
  explicit Rig(const fs::path& where, const std::string& capture_policy, const std::string& formats)
      : dir(where),
        printer(where / "printer", formats),
        server(where / "server",
               {{"raw", printer.uri()}, {"capture", PrintServer::capture_device(), capture_policy}}) {}
  fs::path dir;
  IppPrinter printer;
  PrintServer server;
};

const std::string kPlainAndRaw = "application/vnd.cups-raw,text/plain";

struct FaultCase {
  const char* what;
  std::string printer;  // SUMCHECK_PRINTER; "printer" stands for the printer's URI
  std::string report;   // the screen's last row
  std::string printer_fault = "";
  std::string device_fault = "";  // the capture device's
  bool empty_tray = false;
  std::string capture_policy = "abort-job";
  std::string formats = kPlainAndRaw;
  bool no_server = false;  // CUPS_SERVER names a server that is not there
};

void run_fault_cases(const std::vector<FaultCase>& cases) {
  TempDir tmp;
  int run = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path dir = tmp.path() / ("case-" + std::to_string(run++));
    Rig rig(dir, c.capture_policy, c.formats);
    if (!c.printer_fault.empty()) rig.printer.set_fault(c.printer_fault);
    if (!c.device_fault.empty()) rig.server.set_fault(c.device_fault);
    if (c.empty_tray) rig.printer.empty_the_tray();
    const std::string server = c.no_server ? (dir / "no-server.sock").string() : rig.server.socket();
    const std::string printer = c.printer == "printer" ? rig.printer.uri() : c.printer;
    const Outcome o =
        run_report(dir, spooler_environment(dir, server) + printer_setting(printer), {"y", "a"});
    EXPECT_TRUE(o.has_row(c.report)) << (o.screen.size() > 23 ? o.screen[23] : "");
    EXPECT_FALSE(o.has_row(kDone));
    EXPECT_EQ(o.exit_status, "0\n");
    EXPECT_EQ(rig.server.jobs_not_done(), "");  // a job that did not print is cancelled
  }
}

TEST(SpoolerPrinting, OutOfPaperIsErrorTwentySeven) {
  const std::string at_end = "Error 27  at pgm-ctr: 530";
  run_fault_cases({
      {"the printer's tray is empty: the job waits for paper", "printer", at_end, "", "", true},
      {"the printer runs out of paper and fails the job", "printer", at_end, "media-empty"},
      {"a raw queue whose printer's tray is empty", "raw", at_end, "", "", true},
      {"a raw queue whose printer runs out of paper", "raw", at_end, "media-empty"},
      {"the queue's device runs out of paper and the queue stops", "capture", at_end, "",
       "media-empty-error"},
  });
}

TEST(SpoolerPrinting, AJamADeviceErrorOrAnAbortedJobIsErrorFiftySeven) {
  const std::string at_end = "Error 57  at pgm-ctr: 530";
  run_fault_cases({
      {"the printer jams", "printer", at_end, "media-jam"},
      {"a raw queue whose printer jams", "raw", at_end, "media-jam"},
      {"the printer fails the job", "printer", at_end, "fail"},
      {"the queue's device fails and the queue aborts the job", "capture", at_end, "", "fail"},
      {"a printer that cannot print plain text", "printer", "Error 57  at pgm-ctr: 520", "", "", false,
       "abort-job", "application/pdf"},
  });
}

TEST(SpoolerPrinting, NotThereUnreachableStoppedOrRefusingIsErrorTwentyFour) {
  const std::string at_start = "Error 24  at pgm-ctr: 520", at_end = "Error 24  at pgm-ctr: 530";
  run_fault_cases({
      {"the queue's device fails and the queue stops", "capture", at_end, "", "fail", false, "stop-printer"},
      {"an unknown queue", "nosuchqueue", at_start},
      {"a printer URI where nothing listens",
       "ipp://127.0.0.1:" + std::to_string(unused_port()) + "/ipp/print", at_start},
      {"a queue of a print server that is not there", "capture", at_start, "", "", false, "abort-job",
       kPlainAndRaw, true},
  });
  // Queues that are stopped or refuse jobs, as cupsdisable and cupsreject
  // leave them.
  TempDir tmp;
  PrintServer server(tmp.path() / "server",
                     {{"stopped", PrintServer::capture_device(), "abort-job", true, true},
                      {"refusing", PrintServer::capture_device(), "abort-job", false, false}});
  int run = 0;
  for (const char* queue : {"stopped", "refusing"}) {
    SCOPED_TRACE(queue);
    const Outcome o =
        run_report(tmp.path() / ("run-" + std::to_string(run++)),
                   spooler_environment(tmp.path(), server.socket()) + printer_setting(queue), {"y", "a"});
    EXPECT_TRUE(o.has_row(at_start));
    EXPECT_FALSE(o.has_row(kDone));
  }
  EXPECT_TRUE(server.captured().empty());
  EXPECT_EQ(server.jobs_not_done(), "");
}

TEST(SpoolerPrinting, APrinterThatGoesAwayMidJobIsErrorTwentyFour) {
  TempDir tmp;
  IppPrinter printer(tmp.path() / "printer");
  printer.set_fault("hang");
  const Outcome o = run_report(
      tmp.path(),
      spooler_environment(tmp.path(), (tmp.path() / "none.sock").string()) + printer_setting(printer.uri()),
      {"y", "a"}, true, 20s, [&] {
        const auto end = std::chrono::steady_clock::now() + 10s;
        while (!printer.printing() && std::chrono::steady_clock::now() < end) {
          std::this_thread::sleep_for(20ms);
        }
        EXPECT_TRUE(printer.printing());
        printer.stop();
      });
  EXPECT_TRUE(o.has_row("Error 24  at pgm-ctr: 530"));
  EXPECT_FALSE(o.has_row(kDone));
}

TEST(SpoolerPrinting, APrinterThatNeverAnswersIsErrorTwentyFour) {
  TempDir tmp;
  SilentListener silent;
  const Outcome o =
      run_report(tmp.path(),
                 spooler_environment(tmp.path(), (tmp.path() / "none.sock").string()) +
                     printer_setting("ipp://127.0.0.1:" + std::to_string(silent.port()) + "/ipp/print"),
                 {"y", "a"}, true, 60s);
  EXPECT_TRUE(o.has_row("Error 24  at pgm-ctr: 520"));
  EXPECT_FALSE(o.has_row(kDone));
}

TEST(SpoolerPrinting, AJobThatNeverCompletesIsErrorTwentyFourAndCancelled) {
  // The queue's device does not answer; the queue holds the job to try it
  // again later, so only the program's deadline ends the wait.
  TempDir tmp;
  PrintServer server(tmp.path() / "server",
                     {{"dead", "ipp://127.0.0.1:" + std::to_string(unused_port()) + "/ipp/print?contimeout=1",
                       "retry-job"}});
  const Outcome o =
      run_report(tmp.path(), spooler_environment(tmp.path(), server.socket()) + printer_setting("dead"),
                 {"y", "a"}, true, 100s);
  EXPECT_TRUE(o.has_row("Error 24  at pgm-ctr: 530")) << o.screen[23];
  EXPECT_FALSE(o.has_row(kDone));
  EXPECT_EQ(server.jobs_not_done(), "");
}

}  // namespace
}  // namespace sumcheck::e2e
