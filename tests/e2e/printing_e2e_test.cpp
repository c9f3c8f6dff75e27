// The printed report through a print spooler: the built program in a real
// terminal, printing to an IPP printer, a print server and scripted
// printers of the test's own. What arrives is compared byte for byte with
// the report a file receives. The program is the build with short limits
// for the spooler (short_limits_program), so that no case waits out the
// shipped ones; one case runs the shipped program.

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "e2e_support.h"
#include "print_servers.h"

namespace sumcheck::e2e {
namespace {

using namespace std::chrono_literals;

// Compared only with jobs the capture device received, because the IPP printer's Document record
// carries no title. A change of the job title in the program has to be made here too.
const std::string kTitle = "sumcheck sums report";

// What a run leaves behind. exit_status is the text of the .exit file, line end included, so tests
// compare it with "0\n" and not with "0".
struct Outcome {
  std::vector<std::string> screen;  // once the program has ended
  std::string exit_status;
  // Compares whole rows, so the two spaces in "Error 24  at pgm-ctr: 520" count, and a row that
  // merely contains the text does not match.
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
                   const std::function<void(const Tmux&)>& meanwhile = nullptr,
                   const std::string& binary = short_limits_program()) {
  // The program's copy lives in work/dist. Callers give each run a work folder of its own, so
  // files such as .exit and .stty-after from an earlier run cannot be taken for this one's.
  const fs::path dir = work / "dist";
  fs::create_directories(work);
  copy_distribution(dir);
  if (damaged) damage(dir);
  Tmux term(work, terminal_command(dir, SUMCHECK_ACCESS_WORD, env, binary));
  // EXPECT and not ASSERT throughout this function: googletest's ASSERT macros return without a
  // value and so compile only in functions returning void. A failed step is recorded and the run
  // goes on to the end.
  EXPECT_TRUE(through_the_table(term));
  // Answers pair with questions by index, so `answers` may hold at most two. {"n"} answers the
  // print question alone, and the selection is then not waited for.
  const std::string* const questions[] = {&kPrint, &kSelect};
  for (std::size_t i = 0; i < answers.size(); ++i) {
    EXPECT_TRUE(term.wait_for_text(*questions[i])) << *questions[i];
    term.send_text(answers[i]);
    term.send_keys("Enter");
  }
  // Runs on this thread after the last Enter, so `limit` starts counting only when it returns. A
  // callback that waits needs a time limit of its own.
  if (meanwhile) meanwhile(term);
  Outcome out;
  // The wait is for .stty-after, and .exit is read straight after it, which relies on .exit being
  // written by then. When the limit passes, the failure is recorded and the outcome holds whatever
  // is there.
  EXPECT_TRUE(wait_for_file(dir / ".stty-after", limit)) << "the program did not end";
  out.exit_status = read_text(dir / ".exit");
  out.screen = term.screen();
  return out;
}

// The report as the file printer receives it, for the damaged distribution.
std::string report_in_a_file(const fs::path& work, const std::string& selection) {
  // An absolute path beside dist, so the report is found whatever the program's working folder is.
  const fs::path file = work / "report.prn";
  const Outcome o = run_report(work, "SUMCHECK_PRINTER=" + quoted(file.string()), {"y", selection});
  EXPECT_TRUE(o.has_row(kDone));
  const std::string report = read_text(file);
  // A check on the expectation itself: 21 lines for the whole report, 4 for the failed entries
  // only. Without it an empty or shortened report would become the standard that the spooler's
  // output is compared with.
  EXPECT_EQ(std::count(report.begin(), report.end(), '\n'), selection == "a" ? 21 : 4);
  return report;
}

// Begins with a space so that it can be appended to what spooler_environment returns; the value is
// quoted because the result becomes part of a shell command.
std::string printer_setting(const std::string& value) {
  return " SUMCHECK_PRINTER=" + quoted(value);
}

// Waits until `done` holds, up to `limit`.
bool eventually(const std::function<bool()>& done, std::chrono::seconds limit = 10s) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(20ms);
  }
  return true;
}

// A folder in which the loader finds libcups by the name a machine with
// only the runtime package has: libcups.so.2. The development package's
// name, libcups.so, which the machine's library folder holds too, is taken
// there by a file that is no library, so that loading by that name fails
// as it would without the package.
fs::path runtime_libcups_only(const fs::path& dir) {
  // The handle stays open because dli_fname points into the loader's own record of the library,
  // which lasts only as long as the library is loaded. Testing it for null first also matters:
  // dlsym with a null handle would search everything already loaded instead.
  void* cups = ::dlopen("libcups.so.2", RTLD_NOW | RTLD_LOCAL);
  Dl_info where{};
  if (cups == nullptr || ::dladdr(::dlsym(cups, "cupsServer"), &where) == 0 || where.dli_fname == nullptr) {
    throw std::runtime_error("libcups.so.2 is not there to load");
  }
  fs::create_directories(dir);
  // canonical() follows the links of the library folder to the real file, so the new link does not
  // depend on them. create_symlink throws if the name exists, so `dir` must be a fresh folder.
  fs::create_symlink(fs::canonical(where.dli_fname), dir / "libcups.so.2");
  std::ofstream(dir / "libcups.so") << "not a library\n";
  return dir;
}

TEST(SpoolerPrinting, ReportArrivesByteForByteAsInAFile) {
  TempDir tmp;
  IppPrinter printer(tmp.path() / "printer");
  PrintServer server(tmp.path() / "server",
                     {{"office", PrintServer::capture_device()},
                      {"raw", printer.uri()},
                      {"HP_LaserJet_4.0", PrintServer::capture_device()}},
                     "office");
  const std::string local = spooler_environment(tmp.path(), server.socket());
  const fs::path runtime_only = runtime_libcups_only(tmp.path() / "runtime-only");
  const struct {
    const char* what;
    std::string env;
    bool at_printer;  // else at the capture device
    std::string queue = "office";
    std::string binary = short_limits_program();
  } cases[] = {
      {"a queue of the print server", local + printer_setting("office"), false},
      {"the print server at its TCP address",
       spooler_environment(tmp.path(), server.address()) + printer_setting("office"), false},
      {"a raw queue to a network printer", local + printer_setting("raw"), true},
      {"a network printer by its URI", local + printer_setting(printer.uri()), true},
      {"a network printer by its URI, its scheme in capitals",
       local + printer_setting("IPP" + printer.uri().substr(3)), true},
      // Printers are named after their drivers: a '.' in a queue's name.
      {"a queue whose name holds a '.'", local + printer_setting("HP_LaserJet_4.0"), false,
       "HP_LaserJet_4.0"},
      {"a queue, libcups to be loaded by its runtime name only",
       local + " LD_LIBRARY_PATH=" + quoted(runtime_only.string()) + printer_setting("office"), false},
      {"the shipped program, on a queue", local + printer_setting("office"), false, "office", program()},
  };
  for (const std::string selection : {"a", "f"}) {
    const std::string expected = report_in_a_file(tmp.path() / ("file-" + selection), selection);
    for (const auto& c : cases) {
      SCOPED_TRACE(c.what + std::string(", selection ") + selection);
      const std::size_t captured = server.captured().size(), documents = printer.documents().size();
      const fs::path work = tmp.path() / ("run-" + std::to_string(captured + documents));
      const Outcome o = run_report(work, c.env, {"y", selection}, true, 20s, nullptr, c.binary);
      EXPECT_TRUE(o.has_row(kDone));
      EXPECT_EQ(o.exit_status, "0\n");
      EXPECT_FALSE(fs::exists(work / "dist" / c.queue));  // a printer's name is no file's
      if (c.at_printer) {
        ASSERT_TRUE(eventually([&] { return printer.documents().size() == documents + 1; }));
        const auto received = printer.documents();
        EXPECT_EQ(received.back().bytes, expected);
        EXPECT_EQ(received.back().format, "text/plain");
      } else {
        ASSERT_TRUE(eventually([&] { return server.captured().size() == captured + 1; }));
        const auto jobs = server.captured();
        EXPECT_EQ(jobs.back().bytes, expected);
        EXPECT_EQ(jobs.back().format, "text/plain");
        EXPECT_EQ(jobs.back().queue, c.queue);
        EXPECT_EQ(jobs.back().title, kTitle);  // how the queue shows it
      }
    }
  }
  EXPECT_EQ(server.jobs_not_done(), "");
}

// The other side of the queue named "HP_LaserJet_4.0" above: a '.' makes a name a file only when
// the spooler has no such queue. A plain unknown name, "nosuchqueue" further down, is an error
// instead.
TEST(SpoolerPrinting, ANameWithAPathsCharactersThatTheSpoolerDoesNotKnowIsAFile) {
  TempDir tmp;
  PrintServer server(tmp.path() / "server", {{"office", PrintServer::capture_device()}});
  const std::string expected = report_in_a_file(tmp.path() / "file", "a");
  for (const char* name : {"sums.prn", "no.such.queue"}) {
    SCOPED_TRACE(name);
    const fs::path work = tmp.path() / name;
    const Outcome o = run_report(
        work, spooler_environment(tmp.path(), server.socket()) + printer_setting(name), {"y", "a"});
    EXPECT_TRUE(o.has_row(kDone));
    // The name is relative, so the file appears in the folder the program runs in, the copy of the
    // distribution.
    EXPECT_EQ(read_text(work / "dist" / name), expected);
  }
  EXPECT_TRUE(server.captured().empty());
}

// Unset, SUMCHECK_PRINTER means a parallel port first.
bool has_parallel_port() {
  // Only the existence of the device counts, whether or not a printer is attached to it. Tests
  // that leave SUMCHECK_PRINTER unset skip themselves then, as their report would go to the port.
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
  // The order of the cases matters. Each adds a stronger source of the default and leaves the
  // weaker ones in place, so every case shows one source winning over those before it.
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
    // Written just before the second case, so the first still sees no lpoptions. The file then
    // stays for the last two, where PRINTER and LPDEST have to win over it. home is the home
    // folder that spooler_environment gives the program.
    if (std::string(c.queue) == "user-default") {
      fs::create_directories(tmp.path() / "home/.cups");
      std::ofstream(tmp.path() / "home/.cups/lpoptions") << "Default user-default\n";
    }
    const Outcome o = run_report(tmp.path() / ("run-" + std::to_string(run++)), env + c.more_env, {"y", "a"});
    EXPECT_TRUE(o.has_row(kDone));
    const auto jobs = server.captured();
    // `run` was raised when the folder was named, so it equals the runs made so far: 1 after the
    // first, with one job expected. This also fails when a report is printed twice.
    ASSERT_EQ(jobs.size(), static_cast<std::size_t>(run));
    EXPECT_EQ(jobs.back().queue, c.queue);
    EXPECT_EQ(jobs.back().bytes, expected);
  }
}

// Both cases use the undamaged distribution, since "f" leaves nothing to print only when no entry
// is Bad.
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
    // Asks for no request at all, not merely no job: even a look at the list of printers would
    // show here. The log goes on growing, so the run that does print has to come after both cases.
    EXPECT_EQ(server.requests(), "");
    EXPECT_TRUE(server.captured().empty());
  }
  // The server's log does see a report that prints.
  run_report(tmp.path() / "run-printed", env, {"y", "a"}, false);
  EXPECT_NE(server.requests().find("Create-Job"), std::string::npos);
}

// Two ways to have no printer that must look the same to the user: a server that answers but has
// no queues, and a socket with no server behind it. A printer error does not change the exit
// status, which stays 0.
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
  // The order of these members is needed: they are initialised as declared, and the server's "raw"
  // queue is built from printer.uri(). On destruction the server goes first, while the printer its
  // queue leads to is still there.
  fs::path dir;
  IppPrinter printer;
  PrintServer server;
};

// Equal to the default of IppPrinter's constructor. It is repeated because Rig always passes the
// formats on, and because a case that sets no_server has to spell out the members before it.
const std::string kPlainAndRaw = "application/vnd.cups-raw,text/plain";

// Cases fill this by position, so a new member belongs at the end or every list below shifts. In
// {"...", "raw", at_end, "", "", true} the two empty strings leave both faults unset and `true`
// empties the tray.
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

// Runs each case on a rig of its own, which shares the case's folder with the run: printer, server
// and dist lie side by side. Faults are set before the program starts, so that its document is the
// one that meets them.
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
    // The rig's server runs in either case; with no_server the program is merely pointed at a
    // socket that does not exist. The check for jobs left over still asks the real server.
    const std::string server = c.no_server ? (dir / "no-server.sock").string() : rig.server.socket();
    // No queue of the rig is called "printer", so the word is free to stand for the URI, which is
    // known only once the rig has its port.
    const std::string printer = c.printer == "printer" ? rig.printer.uri() : c.printer;
    const Outcome o =
        run_report(dir, spooler_environment(dir, server) + printer_setting(printer), {"y", "a"});
    // On failure the 24th row is printed, where the message is expected; the size test keeps a
    // shorter screen from being read past its end.
    EXPECT_TRUE(o.has_row(c.report)) << (o.screen.size() > 23 ? o.screen[23] : "");
    EXPECT_FALSE(o.has_row(kDone));
    EXPECT_EQ(o.exit_status, "0\n");
    EXPECT_EQ(rig.server.jobs_not_done(), "");  // a job that did not print is cancelled
  }
}

// Two different courses end in the same error. With an empty tray the job neither fails nor ends,
// so the program has to give up by itself and cancel it; with "media-empty" the printer fails the
// job. In the last case the queue stops as well, and the lack of paper is still what is reported.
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

// The device's "fail" under the policy abort-job ends the job and gives 57; the same fault under
// stop-printer, in the next test, stops the queue and gives 24. The printer that takes only PDF is
// refused at 520, the counter of the failures that come before a job is under way, and not at 530.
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
      // A name the spooler cannot take is a printer that is not there.
      {"a queue's name of 999 bytes", std::string(999, 'a'), at_start},
      {"a queue's name of 400 \"ä\"",
       [] {
         // In UTF-8 "ä" takes two bytes, so the name has 800 bytes, and a cut at an odd length
         // would split a character.
         std::string name;
         for (int i = 0; i < 400; ++i) name += "ä";
         return name;
       }(),
       at_start},
  });
  // Queues that are stopped or refuse jobs, as cupsdisable and cupsreject
  // leave them.
  TempDir tmp;
  // The last two members are `stopped` and `accepting`. The first queue takes jobs but does not
  // print them, the second prints but takes none. Rig has no place for these flags, so the two run
  // outside run_fault_cases.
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
  // The stopped queue still accepts jobs, so a report handed to it would wait here; an empty list
  // shows that none was left behind.
  EXPECT_EQ(server.jobs_not_done(), "");
}

TEST(SpoolerPrinting, APrinterThatGoesAwayMidJobIsErrorTwentyFour) {
  TempDir tmp;
  IppPrinter printer(tmp.path() / "printer");
  printer.set_fault("hang");
  const Outcome o = run_report(
      tmp.path(),
      spooler_environment(tmp.path(), (tmp.path() / "none.sock").string()) + printer_setting(printer.uri()),
      {"y", "a"}, true, 20s, [&](const Tmux&) {
        // The printer may go only once the job is printing. Stopped earlier, it would be a printer
        // where nothing listens, which is the error at 520 and another case. If printing does not
        // begin within ten seconds, the printer is stopped all the same so that the program can
        // end.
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
  // Unlike an unused port, which refuses at once, this one accepts the connection, so only the
  // program's own time limit can end the wait.
  SilentListener silent;
  const Outcome o =
      run_report(tmp.path(),
                 spooler_environment(tmp.path(), (tmp.path() / "none.sock").string()) +
                     printer_setting("ipp://127.0.0.1:" + std::to_string(silent.port()) + "/ipp/print"),
                 {"y", "a"});
  EXPECT_TRUE(o.has_row("Error 24  at pgm-ctr: 520"));
  EXPECT_FALSE(o.has_row(kDone));
}

// A queue busy with someone else's job: the report's job waits its turn.
struct BusyQueue {
  // `server` is declared before `env` because env is built from its socket. The work folder of the
  // run may be `where` itself, as the server keeps to a subfolder.
  explicit BusyQueue(const fs::path& where)
      : server(where / "server", {{"shared", PrintServer::capture_device()}}),
        env(spooler_environment(where, server.socket()) + printer_setting("shared")) {
    // The fault has to be set before the job is submitted, and it acts once: job 1 holds the queue
    // for ten minutes, and the report behind it prints normally when its turn comes.
    server.set_fault("slow");
    server.submit("shared", "someone else's job\n");
    // Once the device has captured job 1 the queue is truly busy, and the report is certain to be
    // job 2, "shared-2" in the tests below. It throws because ASSERT cannot be used in a
    // constructor.
    if (!eventually([&] { return server.captured().size() == 1; })) {
      throw std::runtime_error("the queue's first job did not begin");
    }
  }
  PrintServer server;
  std::string env;
};

TEST(SpoolerPrinting, AJobWaitingItsTurnAtTheLimitIsTheSpoolersAndStaysQueued) {
  TempDir tmp;
  const std::string expected = report_in_a_file(tmp.path() / "file", "a");
  {
    SCOPED_TRACE("a queue busy with another job");
    BusyQueue busy(tmp.path() / "busy");
    const Outcome o = run_report(tmp.path() / "busy", busy.env, {"y", "a"});
    EXPECT_TRUE(o.has_row(kDone));
    EXPECT_EQ(o.exit_status, "0\n");
    // The program ended with its usual closing message though nothing was printed yet: a job that
    // only waits its turn counts as handed over. The jobs held back in the next test do not.
    EXPECT_NE(busy.server.jobs_not_done().find("shared-2"), std::string::npos);  // not cancelled
    busy.server.cancel(1);  // the job ahead is done with: the report prints
    ASSERT_TRUE(eventually([&] { return busy.server.captured().size() == 2; }));
    EXPECT_EQ(busy.server.captured().back().bytes, expected);
  }
}

TEST(SpoolerPrinting, AJobHeldBackAtTheLimitIsErrorTwentyFourAndCancelled) {
  // The queue's device does not answer; the queue holds the job back to try
  // it again minutes later, which is not its turn coming.
  TempDir tmp;
  // contimeout=1 lets the queue's backend give up connecting after a second, so that retry-job
  // holds the job back before the program's limit is reached. With a longer time the job would
  // still count as being printed.
  PrintServer server(tmp.path() / "server",
                     {{"dead", "ipp://127.0.0.1:" + std::to_string(unused_port()) + "/ipp/print?contimeout=1",
                       "retry-job"}});
  const Outcome o = run_report(
      tmp.path(), spooler_environment(tmp.path(), server.socket()) + printer_setting("dead"), {"y", "a"});
  EXPECT_TRUE(o.has_row("Error 24  at pgm-ctr: 530")) << (o.screen.size() > 23 ? o.screen[23] : "");
  EXPECT_FALSE(o.has_row(kDone));
  EXPECT_EQ(server.jobs_not_done(), "");
}

TEST(SpoolerPrinting, ABusyPrinterIsAskedAgainWithinTheAnswerLimit) {
  TempDir tmp;
  const std::string expected = report_in_a_file(tmp.path() / "file", "a");
  ScriptedIppPrinter printer(ScriptedIppPrinter::Ways::BusyTwice);
  const Outcome o = run_report(
      tmp.path() / "run",
      spooler_environment(tmp.path(), (tmp.path() / "none.sock").string()) + printer_setting(printer.uri()),
      {"y", "a"});
  EXPECT_TRUE(o.has_row(kDone));
  const auto asked = printer.operations();
  // Two attempts answered busy and the third accepted. The comparison of the document then shows
  // that the retries left the report whole.
  EXPECT_EQ(std::count(asked.begin(), asked.end(), "Create-Job"), 3);
  EXPECT_EQ(printer.document(), expected);
}

TEST(SpoolerPrinting, ATrickleOrARedirectIsGivenUpAtItsDeadline) {
  using Ways = ScriptedIppPrinter::Ways;
  // The trickling printers send a line every 0.1 s, so a limit on silence would never be reached;
  // only a deadline for the whole answer ends these. The two Trickle cases differ in the request
  // that meets it, and so in the counter: 520 at the start, 530 once the job is sent.
  const struct {
    const char* what;
    Ways ways;
    std::string report;
  } cases[] = {
      {"a printer that answers a header line at a time", Ways::TrickleAtStart, "Error 24  at pgm-ctr: 520"},
      {"the same, asked how the job stands", Ways::TrickleAtEnd, "Error 24  at pgm-ctr: 530"},
      {"a printer that redirects every request", Ways::Redirect, "Error 24  at pgm-ctr: 520"},
      {"the same on a connection kept open", Ways::MovedKeepOpen, "Error 24  at pgm-ctr: 520"},
  };
  TempDir tmp;
  int run = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ScriptedIppPrinter printer(c.ways);
    // The test's own wait is generous: a program that keeps waiting ends
    // only when the printer gives up, which this one never does.
    const Outcome o = run_report(
        tmp.path() / ("run-" + std::to_string(run++)),
        spooler_environment(tmp.path(), (tmp.path() / "none.sock").string()) + printer_setting(printer.uri()),
        {"y", "a"});
    EXPECT_TRUE(o.has_row(c.report)) << (o.screen.size() > 23 ? o.screen[23] : "");
    EXPECT_FALSE(o.has_row(kDone));
    // A printer that redirects closes the connection each time, so a client that went on following
    // would open one after another. The bound allows a few attempts but no loop.
    EXPECT_LT(printer.connections(), 10);
  }
}

TEST(SpoolerPrinting, AReportCutShortByASignalIsCancelled) {
  TempDir tmp;
  int run = 0;
  // Ctrl-C, a kill, and the one signal no program can catch.
  for (const int sig : {SIGINT, SIGTERM, SIGKILL}) {
    SCOPED_TRACE(strsignal(sig));
    ScriptedIppPrinter printer(ScriptedIppPrinter::Ways::StallDocument);
    // Takes a fresh copy of the list on each call, so it can be polled by eventually() while the
    // printer's thread adds to it.
    auto asked = [&](const std::string& operation) {
      const auto ops = printer.operations();
      return std::find(ops.begin(), ops.end(), operation) != ops.end();
    };
    const fs::path work = tmp.path() / ("run-" + std::to_string(run++));
    // The signal waits for Send-Document, for by then the job exists and there is something to
    // cancel. Sent earlier, it could end the program before any job was made.
    const Outcome o = run_report(
        work,
        spooler_environment(tmp.path(), (tmp.path() / "none.sock").string()) + printer_setting(printer.uri()),
        {"y", "a"}, true, 20s, [&](const Tmux&) {
          // The document is in, its answer never comes; the program is ended.
          EXPECT_TRUE(eventually([&] { return asked("Send-Document"); }));
          ::kill(std::stoi(read_text(work / "dist" / ".pid")), sig);
        });
    // The shell's convention for a process ended by a signal: 130 for SIGINT (2), 143 for SIGTERM
    // (15), 137 for SIGKILL (9).
    EXPECT_EQ(o.exit_status, std::to_string(128 + sig) + "\n");
    // Polled, since the cancelling may reach the printer after the program itself has gone.
    EXPECT_TRUE(eventually([&] { return asked("Cancel-Job"); }))
        << ::testing::PrintToString(printer.operations());
  }
}

// The screen rows down to the closing message.
std::vector<std::string> rows_to_the_end(const std::vector<std::string>& screen) {
  // What lies below the closing message depends on how the terminal was started and how tall it
  // is, so it is left out. Without that message the whole screen is returned, which is why the
  // caller first checks that its expected rows end with kDone.
  std::vector<std::string> rows;
  for (const auto& r : screen) {
    rows.push_back(r);
    if (r == kDone) break;
  }
  return rows;
}

TEST(SpoolerPrinting, AResizeOrAResumeWhileTheSpoolerWaitsDrawsTheScreenAgain) {
  TempDir tmp;
  const fs::path file = tmp.path() / "file" / "report.prn";
  // A run to a file has no spooler to wait for, so its screen is the undisturbed one that both
  // parts below must arrive at.
  const std::vector<std::string> expected = rows_to_the_end(
      run_report(tmp.path() / "file", "SUMCHECK_PRINTER=" + quoted(file.string()), {"y", "a"}).screen);
  ASSERT_EQ(expected.back(), kDone);
  {
    SCOPED_TRACE("a resize, with the terminal written over meanwhile");
    BusyQueue busy(tmp.path() / "resize");
    const Outcome o =
        run_report(tmp.path() / "resize", busy.env, {"y", "a"}, true, 20s, [&](const Tmux& term) {
          EXPECT_TRUE(
              eventually([&] { return busy.server.jobs_not_done().find("shared-2") != std::string::npos; }));
          // Written to the terminal behind the program's back, so the program does not know of it.
          // Drawing only what changed would leave it standing; it goes only when the whole screen
          // is drawn again.
          run_shell("printf 'SCRIBBLED OVER' > " + quoted(term.pane_tty()));
          EXPECT_TRUE(term.wait_for_text("SCRIBBLED OVER"));
          term.tmux("resize-window -x 100 -y 30");
          // Drawn again while the program still waits.
          EXPECT_TRUE(term.wait_for([](const std::vector<std::string>& rows) {
            return std::none_of(rows.begin(), rows.end(), [](const std::string& r) {
              return r.find("SCRIBBLED") != std::string::npos;
            });
          }));
          // The absence of .exit shows that the redraw came during the wait and was not the last
          // drawing before the end.
          EXPECT_FALSE(fs::exists(tmp.path() / "resize" / "dist" / ".exit"));
        });
    EXPECT_EQ(rows_to_the_end(o.screen), expected);
  }
  {
    SCOPED_TRACE("Ctrl-Z and fg");
    BusyQueue busy(tmp.path() / "resume");
    const fs::path dir = tmp.path() / "resume" / "dist";
    copy_distribution(dir);
    damage(dir);
    // run_report cannot be used here: Ctrl-Z and fg need the job control of an interactive shell,
    // so its steps are repeated by hand. The startup files are left out so that the user's own
    // settings cannot change the prompt or the keys.
    Tmux term(tmp.path() / "resume", "cd " + quoted(dir.string()) + " && exec bash --norc --noprofile -i");
    // One job of the shell's: the program and what notes its end.
    term.send_text("sh -c " + quoted(busy.env + " " + quoted(short_limits_program()) + " " +
                                     SUMCHECK_ACCESS_WORD + "; echo $? > .exit"));
    term.send_keys("Enter");
    // The first two are the table's prompts, which run_report leaves to through_the_table; an
    // empty answer is Enter alone.
    const std::string* const prompts[] = {&kDisplay, &kPause, &kPrint, &kSelect};
    const char* const answers[] = {"", "", "y", "a"};
    for (int i = 0; i < 4; ++i) {
      ASSERT_TRUE(term.wait_for_text(*prompts[i])) << *prompts[i];
      term.send_text(answers[i]);
      term.send_keys("Enter");
    }
    EXPECT_TRUE(
        eventually([&] { return busy.server.jobs_not_done().find("shared-2") != std::string::npos; }));
    term.send_keys("C-z");
    // The shell's own message, awaited so that "fg" is typed to the shell and not to a program
    // that has yet to stop.
    ASSERT_TRUE(term.wait_for_text("Stopped"));
    term.send_text("fg");
    term.send_keys("Enter");
    ASSERT_TRUE(wait_for_file(dir / ".exit")) << "the program did not end";
    EXPECT_EQ(read_text(dir / ".exit"), "0\n");
    // "Stopped" and "fg" were written over the program's screen, so the rows can match only if it
    // draws everything again after resuming.
    EXPECT_EQ(rows_to_the_end(term.screen()), expected);
  }
}

TEST(SpoolerPrinting, AValueNamingAFileOfTheCopyIsNeverThePrinter) {
  // No spooler to ask, and one that knows no queue of these names: either
  // way nothing of the copy is written, and the first byte fails.
  TempDir tmp;
  PrintServer server(tmp.path() / "server", {{"office", PrintServer::capture_device()}});
  const std::string readme = [&] {
    copy_distribution(tmp.path() / "original");
    return read_text(tmp.path() / "original" / "README.TXT");
  }();
  int run = 0;
  for (const std::string& server_socket : {(tmp.path() / "none.sock").string(), server.socket()}) {
    // README.TXT is there; INSTALL.TXT is one of the files the damaged copy lacks.
    for (const char* value : {"README.TXT", "readme.txt", "./README.TXT", "(the folder)/ReadMe.Txt",
                              "../dist/README.TXT", "install.txt"}) {
      const fs::path at = tmp.path() / ("run-" + std::to_string(run++));
      const std::string setting = std::string(value).starts_with("(the folder)")
                                      ? (at / "dist" / "ReadMe.Txt").string()
                                      : std::string(value);
      SCOPED_TRACE(setting + " with the spooler at " + server_socket);
      const Outcome o =
          run_report(at, spooler_environment(at, server_socket) + printer_setting(setting), {"y", "a"});
      EXPECT_TRUE(o.has_row("Error 24  at pgm-ctr: 520")) << (o.screen.size() > 23 ? o.screen[23] : "");
      EXPECT_FALSE(o.has_row(kDone));
      EXPECT_EQ(read_text(at / "dist" / "README.TXT"), readme);
      EXPECT_FALSE(fs::exists(at / "dist" / "INSTALL.TXT"));
      EXPECT_FALSE(fs::exists(at / "dist" / "install.txt"));
    }
  }
  EXPECT_TRUE(server.captured().empty());
  EXPECT_EQ(server.jobs_not_done(), "");
}

TEST(SpoolerPrinting, ASpoolerThatCannotBeAskedForWantOfHandlesIsNoMissingPrinter) {
#ifdef SUMCHECK_SANITIZED
  GTEST_SKIP() << "a sanitized build needs handles of its own";
#endif
  // With few file handles the program still runs, and the queue either
  // gets the report or cannot be asked: an error of the report, never a
  // file of the queue's name in the copy.
  TempDir tmp;
  PrintServer server(tmp.path() / "server", {{"HP_LaserJet_4.0", PrintServer::capture_device()}});
  const std::string env =
      spooler_environment(tmp.path(), server.socket()) + printer_setting("HP_LaserJet_4.0");
  int printed = 0, refused = 0;
  for (int handles = 7; handles <= 12; ++handles) {
    SCOPED_TRACE(std::to_string(handles) + " file handles");
    const fs::path at = tmp.path() / ("run-" + std::to_string(handles));
    fs::create_directories(at);
    const fs::path limited = at / "limited";
    std::ofstream(limited) << "#!/bin/sh\nexec prlimit --nofile=" << handles << " "
                           << quoted(short_limits_program()) << " \"$@\"\n";
    fs::permissions(limited, fs::perms::owner_all);
    const Outcome o = run_report(at, env, {"y", "a"}, true, 20s, nullptr, limited.string());
    EXPECT_FALSE(fs::exists(at / "dist" / "HP_LaserJet_4.0"));
    const bool done = o.has_row(kDone);
    const bool error = o.has_row("Error 24  at pgm-ctr: 520");
    EXPECT_TRUE(done || error) << ::testing::PrintToString(o.screen);
    printed += done ? 1 : 0;
    refused += error ? 1 : 0;
  }
  // Enough handles print; too few for the spooler's helper do not.
  EXPECT_GT(printed, 0);
  EXPECT_GT(refused, 0);
  EXPECT_EQ(static_cast<int>(server.captured().size()), printed);
  EXPECT_EQ(server.jobs_not_done(), "");
}

// A damaged copy of the distribution in `dir`, which is returned.
fs::path damaged_copy(const fs::path& dir) {
  fs::create_directories(dir.parent_path());
  copy_distribution(dir);
  damage(dir);
  return dir;
}

// The calculation mode over a damaged copy in `work`/dist, started from an
// interactive shell in a terminal as a user starts it; through the table
// and the answers "y" and "a". Unless `note_exit` is false, the program's
// shell notes its exit status in .exit.
struct ShellRun {
  ShellRun(const fs::path& work, const std::string& env, bool note_exit = true)
      : dir(damaged_copy(work / "dist")),
        term(work, "cd " + quoted(dir.string()) + " && exec bash --norc --noprofile -i") {
    const std::string run = env + " " + quoted(short_limits_program()) + " " + SUMCHECK_ACCESS_WORD;
    term.send_text(note_exit ? "sh -c " + quoted(run + "; echo $? > .exit") : run);
    term.send_keys("Enter");
    const std::string* const prompts[] = {&kDisplay, &kPause, &kPrint, &kSelect};
    const char* const answers[] = {"", "", "y", "a"};
    for (int i = 0; i < 4; ++i) {
      EXPECT_TRUE(term.wait_for_text(*prompts[i])) << *prompts[i];
      term.send_text(answers[i]);
      term.send_keys("Enter");
    }
  }
  fs::path dir;
  Tmux term;
};

bool asked(const ScriptedIppPrinter& printer, const std::string& operation) {
  const auto ops = printer.operations();
  return std::find(ops.begin(), ops.end(), operation) != ops.end();
}

TEST(SpoolerPrinting, KeysTypedWhileThePrinterKeepsTheProgramWaitingNeverReachTheShell) {
  TempDir tmp;
  SilentListener silent;
  int run = 0;
  // The answer limit (a printer that never answers) and the job watch (a
  // queue busy with another job).
  for (const bool answer_wait : {true, false}) {
    SCOPED_TRACE(answer_wait ? "waiting for an answer" : "watching the job");
    const fs::path work = tmp.path() / ("run-" + std::to_string(run++));
    std::optional<BusyQueue> busy;
    std::string env;
    if (answer_wait) {
      env = spooler_environment(work, (work / "none.sock").string()) +
            printer_setting("ipp://127.0.0.1:" + std::to_string(silent.port()) + "/ipp/print");
    } else {
      busy.emplace(work);
      env = busy->env;
    }
    ShellRun shell(work, env);
    if (busy) {
      EXPECT_TRUE(
          eventually([&] { return busy->server.jobs_not_done().find("shared-2") != std::string::npos; }));
    } else {
      std::this_thread::sleep_for(500ms);  // the report has begun: its first byte waits
    }
    EXPECT_FALSE(fs::exists(shell.dir / ".exit"));
    shell.term.send_text("touch LEAKED");
    shell.term.send_keys("Enter");
    ASSERT_TRUE(wait_for_file(shell.dir / ".exit")) << "the program did not end";
    // The shell has its prompt back; what it would have run by now is run.
    shell.term.send_text("touch ASKED");
    shell.term.send_keys("Enter");
    ASSERT_TRUE(eventually([&] { return fs::exists(shell.dir / "ASKED"); }))
        << ::testing::PrintToString(shell.term.screen());
    EXPECT_FALSE(fs::exists(shell.dir / "LEAKED"));
  }
}

TEST(SpoolerPrinting, CtrlCAtTheTerminalDuringTheReportCancelsTheJob) {
  // The terminal's Ctrl-C goes to its whole foreground process group: the
  // program, and the helper were it there.
  TempDir tmp;
  ScriptedIppPrinter printer(ScriptedIppPrinter::Ways::StallDocument);
  ShellRun shell(
      tmp.path(),
      spooler_environment(tmp.path(), (tmp.path() / "none.sock").string()) + printer_setting(printer.uri()),
      false);
  ASSERT_TRUE(eventually([&] { return asked(printer, "Send-Document"); }));
  shell.term.send_keys("C-c");
  EXPECT_TRUE(eventually([&] { return asked(printer, "Cancel-Job"); }))
      << ::testing::PrintToString(printer.operations());
  shell.term.send_text("echo $? > .exit");
  shell.term.send_keys("Enter");
  ASSERT_TRUE(wait_for_file(shell.dir / ".exit"));
  EXPECT_EQ(read_text(shell.dir / ".exit"), "130\n");
}

// The children of process `pid`.
std::vector<pid_t> children(pid_t pid) {
  std::vector<pid_t> out;
  std::ifstream list("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/children");
  for (pid_t child = 0; list >> child;) out.push_back(child);
  return out;
}

// The fields of /proc/PID/stat after the name: state, ppid, pgrp, session...
std::vector<std::string> process_status(pid_t pid) {
  const std::string stat = read_text("/proc/" + std::to_string(pid) + "/stat");
  std::istringstream rest(stat.substr(stat.rfind(')') + 1));
  std::vector<std::string> fields;
  for (std::string f; rest >> f;) fields.push_back(f);
  return fields;
}

TEST(SpoolerPrinting, AKillOfTheWholeProcessGroupLeavesTheHelperToCancelTheJob) {
  TempDir tmp;
  ScriptedIppPrinter printer(ScriptedIppPrinter::Ways::StallDocument);
  const fs::path dir = damaged_copy(tmp.path() / "dist");
  // timeout runs the program in a process group of its own, and at its time
  // kills the program and then the whole group.
  Child run({"/bin/sh", "-c",
             "cd " + quoted(dir.string()) + " || exit; printf '\\n\\ny\\nA\\n' | " +
                 spooler_environment(tmp.path(), (tmp.path() / "none.sock").string()) +
                 printer_setting(printer.uri()) + " timeout -s KILL 60 " + quoted(short_limits_program()) +
                 " " + SUMCHECK_ACCESS_WORD + " > ../out 2>&1 & echo $! > ../timeout.pid; wait"},
            {}, tmp.path() / "log");
  ASSERT_TRUE(eventually([&] { return asked(printer, "Send-Document"); }));
  ASSERT_TRUE(wait_for_file(tmp.path() / "timeout.pid")) << read_text(tmp.path() / "log");
  const pid_t timeout = std::stoi(read_text(tmp.path() / "timeout.pid"));
  ASSERT_EQ(children(timeout).size(), 1u);
  const pid_t program = children(timeout)[0];
  ASSERT_EQ(children(program).size(), 1u);
  const pid_t helper = children(program)[0];
  // In a session of its own, away from the program's, holding none of the
  // program's descriptors (its output, the distribution's files).
  EXPECT_NE(process_status(helper)[3], process_status(program)[3]);
  for (const auto& fd : fs::directory_iterator("/proc/" + std::to_string(helper) + "/fd")) {
    std::error_code ignored;
    const std::string target = fs::read_symlink(fd.path(), ignored).string();
    SCOPED_TRACE(fd.path().filename().string() + " -> " + target);
    EXPECT_TRUE(target.starts_with("socket:") || target == "/dev/null");
  }
  ::kill(timeout, SIGALRM);  // its time has come
  EXPECT_TRUE(eventually([&] { return asked(printer, "Cancel-Job"); }))
      << ::testing::PrintToString(printer.operations());
  // Then it ends by itself.
  EXPECT_TRUE(eventually(
      [&] { return !fs::exists("/proc/" + std::to_string(helper)) || process_status(helper)[0] == "Z"; }));
}

TEST(SpoolerPrinting, StoppedTimeDoesNotCountAgainstTheAnswerLimit) {
  // Ctrl-Z while the printer takes its time over the document's answer,
  // held past the answer limit; then fg: the answer came in its time.
  TempDir tmp;
  const std::string expected = report_in_a_file(tmp.path() / "file", "a");
  ScriptedIppPrinter printer(ScriptedIppPrinter::Ways::SlowDocument);
  ShellRun shell(tmp.path() / "run", spooler_environment(tmp.path(), (tmp.path() / "none.sock").string()) +
                                         printer_setting(printer.uri()));
  ASSERT_TRUE(eventually([&] { return asked(printer, "Send-Document"); }));
  shell.term.send_keys("C-z");
  ASSERT_TRUE(shell.term.wait_for_text("Stopped"));
  std::this_thread::sleep_for(4500ms);  // past the answer and its grace: 3.5 s
  shell.term.send_text("fg");
  shell.term.send_keys("Enter");
  ASSERT_TRUE(wait_for_file(shell.dir / ".exit")) << "the program did not end";
  EXPECT_TRUE(any_row(shell.term.screen(), kDone)) << ::testing::PrintToString(shell.term.screen());
  EXPECT_EQ(printer.document(), expected);
  EXPECT_FALSE(asked(printer, "Cancel-Job"));
}

TEST(SpoolerPrinting, AJobThePrinterStoppedIsErrorTwentyFourAtOnce) {
  // Processing-stopped, with the printer idle and telling no reason: no
  // job waiting its turn, nothing to wait out.
  TempDir tmp;
  ScriptedIppPrinter printer(ScriptedIppPrinter::Ways::JobStopped);
  const Outcome o = run_report(
      tmp.path(),
      spooler_environment(tmp.path(), (tmp.path() / "none.sock").string()) + printer_setting(printer.uri()),
      {"y", "a"});
  EXPECT_TRUE(o.has_row("Error 24  at pgm-ctr: 530")) << (o.screen.size() > 23 ? o.screen[23] : "");
  EXPECT_FALSE(o.has_row(kDone));
  const auto ops = printer.operations();
  EXPECT_EQ(std::count(ops.begin(), ops.end(), "Get-Job-Attributes"), 1);
  EXPECT_TRUE(asked(printer, "Cancel-Job"));
}

}  // namespace
}  // namespace sumcheck::e2e
