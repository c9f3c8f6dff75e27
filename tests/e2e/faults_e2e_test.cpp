// Faults, bad input and the terminal: the built program never crashes,
// hangs, lies or leaves the terminal broken. File faults come from the
// real kernel, injected with strace where they cannot be made otherwise.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "e2e_support.h"

namespace sumcheck::e2e {
namespace {

struct Copy {
  TempDir tmp;
  fs::path dir = tmp.path() / "dist";
  Copy() { copy_distribution(dir); }
  // Runs the program in the copy with its input and output redirected; the
  // exit status, or 124 if it had to be stopped after 60 seconds.
  int run(const std::string& redirections, const std::string& wrapper = "", const std::string& args = "") {
    return run_shell("cd " + quoted(dir.string()) + " && timeout 60 " + wrapper + " " +
                     as_started(quoted(program()) + " " + args) + " " + redirections);
  }
  std::string out() const { return read_text(tmp.path() / "out.txt"); }
  std::string out_file() const { return quoted((tmp.path() / "out.txt").string()); }
};

TEST(FileFaults, ReadErrorsAndReadsInterruptedForEverAreError57) {
  const struct {
    const char* what;
    const char* fault;
  } cases[] = {
      {"a read error", "error=EIO:when=1"},
      {"a file system that answers every read with EINTR", "error=EINTR"},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    Copy c;
    const std::string exe = (c.dir / "TIDECALC.EXE").string();
    EXPECT_EQ(c.run("< /dev/null > " + c.out_file(), inject_fault(exe, "pread64", k.fault)),
              0);  // not 124: no spin
    EXPECT_TRUE(c.out().ends_with("Processing Sumchecks now\n\nError 57  at pgm-ctr: 330 \n")) << c.out();
  }
}

TEST(FileFaults, FileGoneBetweenThePresenceTestAndTheOpenIsError53) {
  Copy c;
  // The presence test's open succeeds; the second open of the name fails.
  EXPECT_EQ(
      c.run("< /dev/null > " + c.out_file(), inject_fault("README.TXT", "openat", "error=ENOENT:when=2")), 0);
  // The report follows the intro line: the file's announcement never came.
  EXPECT_EQ(c.out(),
            "This program will check your files to make sure they are OK\n\nError 53  at pgm-ctr: 320 \n");
}

// A random file of `size` bytes.
void write_random(const fs::path& path, std::size_t size, unsigned seed) {
  std::mt19937 gen(seed);
  std::string bytes(size, '\0');
  for (auto& b : bytes) b = static_cast<char>(gen());
  std::ofstream(path, std::ios::binary) << bytes;
}

// The handle limit that leaves a program this process starts `free`
// handles to open besides the descriptors it is given: a limit bounds the
// numbers of descriptors, and those it is given (all not closed on exec)
// may have any numbers.
int handle_limit_leaving(int free) {
  std::vector<int> inherited;
  for (const auto& fd : fs::directory_iterator("/proc/self/fdinfo")) {
    std::ifstream info(fd.path());
    for (std::string key, value; info >> key >> value;) {
      if (key == "flags:" && (std::stoul(value, nullptr, 8) & O_CLOEXEC) == 0) {
        inherited.push_back(std::stoi(fd.path().filename().string()));
      }
    }
  }
  int n = 0;
  for (int left = free;; ++n) {
    if (std::find(inherited.begin(), inherited.end(), n) == inherited.end() && --left == 0) return n + 1;
  }
}

TEST(FileFaults, FewFileHandlesChangeNoVerdict) {
#ifdef SUMCHECK_SANITIZED
  // Its checks make a pipe now and then (to tell whether memory can be
  // read), and call what they cannot check a fault.
  GTEST_SKIP() << "a sanitized build needs handles of its own";
#endif
  // Entry 12 (presence only) large enough for the workers to read it, and
  // an entry under another letter case (found by listing the folder, which
  // takes a handle too): at every handle limit that leaves a handle free
  // the run is the one without a limit, files opened ahead or not. Entry
  // 15 under another case comes two entries after a missing one, or right
  // after one: then the files opened ahead take every handle, and the
  // listing finds none.
  const struct {
    const char* what;
    const char* missing;
    const char* shows;
  } layouts[] = {
      {"entry 13 missing", "STATION2.DAT", "File  13 STATION2.DAT\ndoes not exist!\n\n"},
      {"entry 14 missing", "station3.dat", "File  14 station3.dat\n does not exist! \n\n"},
  };
  for (const auto& l : layouts) {
    SCOPED_TRACE(l.what);
    Copy c;
    write_random(c.dir / "STATION1.DAT", 8 << 20, 12);
    fs::remove(c.dir / l.missing);
    fs::rename(c.dir / "station4.dat", c.dir / "STATION4.DAT");
    const std::string verdict = "env SUMCHECK_EXIT_STATUS=verdict ";
    ASSERT_EQ(c.run("< /dev/null > " + c.out_file(), verdict), 1);
    const std::string unlimited = c.out();
    ASSERT_TRUE(unlimited.ends_with(std::string(l.shows) +
                                    "Some files are missing, the wrong length or did not pass sumcheck\n\n" +
                                    kClosingPrompt + " \n"))
        << unlimited;
    // The program needs one handle besides those it is given.
    for (int free = 1; free <= 6; ++free) {
      SCOPED_TRACE(std::to_string(free) + " handles free");
      const std::string limit = std::to_string(handle_limit_leaving(free));
      const std::string prlimit = "prlimit --nofile=" + limit + ":" + limit + " ";
      EXPECT_EQ(c.run("< /dev/null > " + c.out_file(), verdict + prlimit), 1);
      EXPECT_EQ(c.out(), unlimited);
    }
  }
}

TEST(FileFaults, TheLastFileIsClosedOnceItsTurnIsOverSoTheReportFindsAHandle) {
#ifdef SUMCHECK_SANITIZED
  GTEST_SKIP() << "a sanitized build needs handles of its own";
#endif
  // The calculation mode's report to a file, with one handle free besides
  // those the program is given: the file of the last entry has given its
  // handle back by then, and the report is the one without a limit.
  Copy c;
  std::ofstream(c.tmp.path() / "answers.txt") << "\n\ny\nA\n";
  const std::string answers = "< " + quoted((c.tmp.path() / "answers.txt").string()) + " > " + c.out_file();
  const fs::path report = c.tmp.path() / "report.prn";
  const std::string printer = "env SUMCHECK_PRINTER=" + quoted(report.string()) + " ";
  ASSERT_EQ(c.run(answers, printer, SUMCHECK_ACCESS_WORD), 0);
  const std::string unlimited = c.out();
  const std::string unlimited_report = read_text(report);
  ASSERT_TRUE(unlimited.ends_with("Were all done!!!\n")) << unlimited;
  ASSERT_EQ(std::count(unlimited_report.begin(), unlimited_report.end(), '\n'), 21);
  fs::remove(report);
  const std::string limit = std::to_string(handle_limit_leaving(1));
  EXPECT_EQ(c.run(answers, printer + "prlimit --nofile=" + limit + ":" + limit + " ", SUMCHECK_ACCESS_WORD),
            0);
  EXPECT_EQ(c.out(), unlimited);
  EXPECT_EQ(read_text(report), unlimited_report);
}

TEST(FileFaults, APresenceTestWithNoFileHandleFreeIsError67) {
  // It says nothing about the file: the program ends, as when the open that
  // reads the file finds no handle. A presence test that fails so while
  // files are open ahead is judged again once they are closed.
  const std::string intro = "This program will check your files to make sure they are OK\n\n";
  const struct {
    const char* what;
    const char* file;
    const char* fault;
    std::string shows;
  } cases[] = {
      {"no handle for entry 1's presence test", "README.TXT", "error=EMFILE:when=1",
       intro + "Error 67  at pgm-ctr: 310 \n"},
      {"none in the system", "README.TXT", "error=ENFILE:when=1", intro + "Error 67  at pgm-ctr: 310 \n"},
      // Entry 2 was opened ahead while entry 1 was read: that was its first
      // open, the presence test its second.
      {"none for entry 2's while files are open ahead, then one", "INSTALL.TXT", "error=EMFILE:when=2",
       "All files passed \n\n" + kClosingPrompt + " \n"},
      {"none for entry 2's, even with no file open ahead", "INSTALL.TXT", "error=EMFILE:when=2+",
       "Processing Sumchecks now\ndoing file 1  of  21  percent file done  86             \n"
       "Error 67  at pgm-ctr: 310 \n"},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    Copy c;
    EXPECT_EQ(c.run("< /dev/null > " + c.out_file(), inject_fault(k.file, "openat", k.fault)), 0);
    EXPECT_TRUE(c.out().ends_with(k.shows)) << c.out();
  }
}

TEST(FileFaults, NoFileHandleFreeInATerminalIsError67) {
  // Standard input, output and error, and the two ends of the pipe that
  // wakes the terminal's key source, take the five a user was allowed.
#ifdef SUMCHECK_SANITIZED
  GTEST_SKIP() << "a sanitized build needs handles of its own";
#endif
  TempDir tmp;
  const fs::path dir = tmp.path() / "dist";
  copy_distribution(dir);
  // As terminal_command runs it, with the limit set by the last exec only:
  // under it the shell could not redirect.
  Tmux term(
      tmp.path(),
      "cd " + quoted(dir.string()) + " && stty -g > .stty-before; SUMCHECK_EXIT_STATUS=verdict " +
          as_started("sh -c " + quoted("echo $$ > .pid; exec prlimit --nofile=5:5 " + quoted(program()))) +
          "; echo $? > .exit; stty -g > .stty-after; sleep 120");
  ASSERT_TRUE(term.wait_for_text("Error 67  at pgm-ctr: 310"));
  ASSERT_TRUE(wait_for_file(dir / ".stty-after"));
  EXPECT_EQ(read_text(dir / ".exit"), "2\n");
  EXPECT_EQ(read_text(dir / ".stty-before"), read_text(dir / ".stty-after"));
}

// True once a process holds `path` open, looking every few milliseconds
// for up to 20 seconds.
bool wait_until_held_open(const fs::path& path) {
  const fs::path wanted = fs::canonical(path);
  for (int i = 0; i < 4000; ++i) {
    std::error_code ec;
    for (const auto& proc : fs::directory_iterator("/proc", ec)) {
      std::error_code fd_ec;
      for (const auto& fd : fs::directory_iterator(proc.path() / "fd", fd_ec)) {
        std::error_code link_ec;
        if (fs::read_symlink(fd.path(), link_ec) == wanted) return true;
      }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return false;
}

TEST(FileFaults, AFileChangedAfterItWasOpenedAheadIsJudgedAsItStandsAtItsTurn) {
  // Entry 12 large enough for the workers to start, so that they read on
  // into the files opened ahead; entry 13's first read is held back half a
  // second, and entry 14, opened and read ahead by then, changes meanwhile.
  // At its turn it is the file under its name that is measured, not the
  // one opened before nor the bytes read of it.
  const struct {
    const char* what;
    void (*change)(const fs::path& file);
  } cases[] = {
      {"a damaged copy renamed over it",
       [](const fs::path& file) {
         const fs::path copy = file.parent_path() / "copy.tmp";
         fs::copy_file(file, copy);
         std::fstream f(copy, std::ios::in | std::ios::out | std::ios::binary);
         f.seekp(500);
         f.put('#');
         f.close();
         fs::rename(copy, file);
       }},
      {"bytes appended", [](const fs::path& file) { std::ofstream(file, std::ios::app) << "appended"; }},
      {"cut to 100 bytes", [](const fs::path& file) { fs::resize_file(file, 100); }},
      {"a damaged copy written over it in place, its size and modification time kept (cp -p)",
       [](const fs::path& file) {
         // A backup damaged at byte 500, its time set back to the file's.
         const std::string backup = quoted((file.parent_path() / "backup.tmp").string());
         const std::string original = quoted(file.string());
         ASSERT_EQ(run_shell("cp -p " + original + " " + backup + " && printf '#' | dd of=" + backup +
                             " bs=1 seek=500 conv=notrunc status=none" + " && touch -r " + original + " " +
                             backup + " && cp -p " + backup + " " + original),
                   0);
       }},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    Copy c;
    write_random(c.dir / "STATION1.DAT", 8 << 20, 12);
    int status = -1;
    std::thread run([&] {
      status = c.run("< /dev/null > " + c.out_file(),
                     inject_fault((c.dir / "STATION2.DAT").string(), "pread64", "delay_enter=500000:when=1"));
    });
    const bool held = wait_until_held_open(c.dir / "station3.dat");
    // Time for a worker to read it, well within the half second.
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    if (held) k.change(c.dir / "station3.dat");
    run.join();
    ASSERT_TRUE(held) << "entry 14 was never opened";
    EXPECT_EQ(status, 0);
    const std::string out = c.out();
    EXPECT_NE(out.find("File  14 station3.dat\n did not pass check!\n"), std::string::npos) << out;
    EXPECT_EQ(out.find("Error"), std::string::npos) << out;
    EXPECT_TRUE(out.ends_with(kClosingPrompt + " \n")) << out;
  }
}

TEST(FileFaults, InterruptedReadsLoseAndDoubleNothing) {
  // A file of several blocks, read by the worker threads, summed by the
  // maintainer's tool with and without an EINTR on every other read.
  TempDir tmp;
  const fs::path dir = tmp.path();
  copy_distribution(dir / "d");
  write_random(dir / "d" / "TIDECALC.EXE", 3 * 256000 + 4321, 5);
  const std::string tool = quoted(SUMCHECK_MANIFEST_TOOL) + " " + quoted((dir / "d").string());
  ASSERT_EQ(run_shell(tool + " > " + quoted((dir / "plain").string())), 0);
  ASSERT_EQ(run_shell(inject_fault((dir / "d" / "TIDECALC.EXE").string(), "pread64", "error=EINTR:when=1+2") +
                      " " + tool + " > " + quoted((dir / "interrupted").string())),
            0);
  EXPECT_EQ(read_text(dir / "plain"), read_text(dir / "interrupted"));
  EXPECT_NE(read_text(dir / "plain").find("{\"TIDECALC.EXE\", "), std::string::npos);
}

TEST(FileFaults, SpecialFilesUnderManifestNamesAreMissing) {
  Copy c;
  fs::remove(c.dir / "INSTALL.TXT");
  fs::create_symlink("nowhere", c.dir / "INSTALL.TXT");  // 2: dangling link
  fs::remove(c.dir / "license.doc");
  fs::create_symlink("/dev/zero", c.dir / "license.doc");  // 3: a device: endless if read
  fs::remove(c.dir / "WHATSNEW.TXT");
  const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);  // 4: a socket
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  const std::string sock_path = (c.dir / "WHATSNEW.TXT").string();
  ASSERT_LT(sock_path.size(), sizeof addr.sun_path);
  std::copy(sock_path.begin(), sock_path.end(), addr.sun_path);
  ASSERT_EQ(::bind(sock, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  fs::remove(c.dir / "STATION1.DAT");
  ASSERT_EQ(::mkfifo((c.dir / "STATION1.DAT").c_str(), 0644), 0);  // 12: a FIFO: blocks if opened plainly
  fs::remove(c.dir / "TIDEGRID.DLL");
  fs::create_directory(c.dir / "TIDEGRID.DLL");  // 21: a directory
  EXPECT_EQ(c.run("< /dev/null > " + c.out_file()), 0);
  ::close(sock);
  const std::string out = c.out();
  for (const char* line :
       {"File  2 INSTALL.TXT\n does not exist! \n", "File  3 license.doc does not exist! \n",
        "File  4 WHATSNEW.TXT does not exist! \n", "File  12 STATION1.DATdoes not exist!\n",
        "File  21 TIDEGRID.DLLdoes not exist!\n"}) {
    EXPECT_NE(out.find(line), std::string::npos) << line << "\n" << out;
  }
  EXPECT_TRUE(out.ends_with(kClosingPrompt + " \n")) << out.substr(out.size() - 200);
}

TEST(FileFaults, FilesOfSizeZeroThatAreNotEmptyAndFilesAbove4GiB) {
  Copy c;
  fs::remove(c.dir / "README.TXT");
  fs::create_symlink("/proc/self/status", c.dir / "README.TXT");  // claims size 0
  fs::remove(c.dir / "TIDECALC.EXE");
  std::ofstream(c.dir / "TIDECALC.EXE").close();
  fs::resize_file(c.dir / "TIDECALC.EXE", (std::uintmax_t{5} << 30) + 1);  // sparse, 5 GiB and a byte
  EXPECT_EQ(c.run("< /dev/null > " + c.out_file()), 0);
  const std::string out = c.out();
  EXPECT_NE(out.find("The file:  1 README.TXT was found \nProcessing Sumchecks now\n\nThe file:  2 "),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("doing file 5  of  21  percent file done  99             \n"), std::string::npos);
  EXPECT_NE(out.find("File  1 README.TXT\n did not pass check!\n"), std::string::npos) << out;
  EXPECT_NE(out.find("File  5 TIDECALC.EXE did not pass check!\n"), std::string::npos);
}

TEST(FileFaults, FileCutShortWhileItIsSummedIsError5) {
  TempDir tmp;
  const fs::path dir = tmp.path() / "dist";
  copy_distribution(dir);
  make_summing_slow(dir);
  Tmux term(tmp.path(), terminal_command(dir));
  ASSERT_TRUE(term.wait_for_text(kSummingEntry5));
  fs::resize_file(dir / "TIDECALC.EXE", 1 << 20);
  ASSERT_TRUE(term.wait_for_text("Error 5  at pgm-ctr: 340"));
  ASSERT_TRUE(wait_for_file(dir / ".stty-after"));
  EXPECT_EQ(read_text(dir / ".exit"), "0\n");
  EXPECT_EQ(read_text(dir / ".stty-before"), read_text(dir / ".stty-after"));
}

TEST(ResourceFaults, NoThreadToBeHadMeansFewerReaders) {
  // A user allowed two tasks: the program and no worker thread. It reads
  // alone instead of ending in an uncaught exception.
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to run as another user with a task limit";
  Copy c;
  write_random(c.dir / "TIDECALC.EXE", 16 << 20, 3);  // enough for the engine to want workers
  ASSERT_EQ(run_shell("chmod -R a+rX " + quoted(c.tmp.path().string()) + " && chmod a+w " +
                      quoted(c.tmp.path().string())),
            0);
  // One task for the user: the program, and no thread or process more (so
  // no leak checker either, which a sanitized build starts at its exit).
  const std::string as_limited_user = "cd " + quoted(c.dir.string()) +
                                      " && env ASAN_OPTIONS=detect_leaks=0 prlimit --nproc=1 "
                                      "setpriv --reuid=65534 --regid=65534 --clear-groups ";
  ASSERT_EQ(run_shell("command -v prlimit > /dev/null"), 0) << "prlimit (util-linux) is needed";
  // The limit holds: under it even a shell cannot start a second process.
  ASSERT_NE(run_shell(as_limited_user + "sh -c 'true & wait' 2> /dev/null"), 0) << "no task limit applied";
  const std::string sumcheck = program_copy_for_others(c.tmp.path());
  EXPECT_EQ(run_shell(as_limited_user + quoted(sumcheck) + " < /dev/null > " + c.out_file() + " 2>&1"), 0);
  EXPECT_NE(c.out().find("File  5 TIDECALC.EXE\n did not pass check!\n"), std::string::npos) << c.out();
  EXPECT_TRUE(c.out().ends_with(kClosingPrompt + " \n")) << c.out();
}

TEST(ProgramEnds, EveryThreadOfTheEngineHasEndedBeforeTheProcess) {
  // A thread of the engine that still ran while the process ended would
  // run on while the runtime is taken apart (under Windows' C runtime, a
  // crash at the end): each worker that is not in a read is waited for, so
  // each ends with a call of its own before the process's end.
  cpu_set_t cores;
  if (::sched_getaffinity(0, sizeof cores, &cores) == 0 && CPU_COUNT(&cores) < 2) {
    GTEST_SKIP() << "on one core the engine reads without workers";
  }
  Copy c;
  write_random(c.dir / "TIDECALC.EXE", 16 << 20, 5);  // enough for the engine to want its workers
  const std::string trace = (c.tmp.path() / "trace").string();
  ASSERT_EQ(c.run("< /dev/null > " + c.out_file(),
                  "env ASAN_OPTIONS=detect_leaks=0 strace -f -qq -e trace=clone,clone3,exit,exit_group -o " +
                      quoted(trace)),
            0);
  std::size_t threads = 0, ended = 0, ended_before_the_process = 0;
  bool process_ended = false;
  std::istringstream lines(read_text(trace));
  for (std::string line; std::getline(lines, line);) {
    if (line.find("CLONE_THREAD") != std::string::npos && line.find("clone") != std::string::npos) ++threads;
    if (line.find(" exit(") != std::string::npos && line.find("resumed") == std::string::npos) {
      ++ended;
      if (!process_ended) ++ended_before_the_process;
    }
    if (line.find("exit_group(") != std::string::npos) process_ended = true;
  }
  ASSERT_GT(threads, 0u) << "no worker was started";
  EXPECT_EQ(ended, threads);
  EXPECT_EQ(ended_before_the_process, threads);
}

TEST(BadInput, ClosedOrRandomStandardInputAndOutput) {
  Copy c;
  write_random(c.tmp.path() / "noise", 200000, 99);
  const std::string noise = quoted((c.tmp.path() / "noise").string());
  const std::string opens = (c.tmp.path() / "opens").string(), errors = (c.tmp.path() / "errors").string();
  const struct {
    const char* what;
    std::string redirections;
    std::string args;
    std::vector<std::string> shows;  // texts the output holds in this order, if it is kept
    std::string ends;                // and what it ends with
  } cases[] = {
      {"stdout closed", "< /dev/null >&-", "", {}, ""},
      {"stdin closed", "<&- > " + c.out_file(), "", {"All files passed \n\n"}, kClosingPrompt + " \n"},
      {"stdin and stdout closed", "<&- >&-", "", {}, ""},
      {"stdin of random bytes", "< " + noise + " > " + c.out_file(), "", {"All files passed \n\n"}, ""},
      // The first lines of noise answer the questions; no answer is "y".
      {"random bytes in the calculation mode",
       "< " + noise + " > " + c.out_file(),
       "TOUCAN",
       {"ALL DONE CALCULATING\n", kDisplay + " ", " 1 README.TXT ", " Good\n", kPause + " ", " 15 ",
        " 21 TIDEGRID.DLL ", " Good\nDONE!\n" + kPrint + " "},
       "\nWere all done!!!\n"},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    fs::remove(c.tmp.path() / "out.txt");
    // Every entry is measured, up to the last, and nothing is reported on
    // stderr: the run went through, whatever it could not show.
    EXPECT_EQ(
        c.run(k.redirections + " 2> " + quoted(errors),
              "env ASAN_OPTIONS=detect_leaks=0 strace -f -qq -e trace=openat -o " + quoted(opens), k.args),
        0);
    EXPECT_NE(read_text(opens).find("\"TIDEGRID.DLL\""), std::string::npos);
    EXPECT_EQ(read_text(errors), "");
    if (k.shows.empty() && k.ends.empty()) continue;
    const std::string out = c.out();
    std::size_t at = 0;
    for (const std::string& text : k.shows) {
      at = out.find(text, at);
      ASSERT_NE(at, std::string::npos) << text << "\n" << out;
    }
    EXPECT_TRUE(out.ends_with(k.ends)) << out.substr(out.size() > 300 ? out.size() - 300 : 0);
  }
}

TEST(PrinterFaults, NoReaderAndAReaderThatGoesAway) {
  TempDir tmp;
  const fs::path dir = tmp.path() / "dist";
  copy_distribution(dir);
  const fs::path fifo = tmp.path() / "printer";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  for (bool reader : {false, true}) {
    SCOPED_TRACE(reader ? "a reader that goes away in the middle of the report" : "no reader");
    fs::remove(dir / ".stty-after");
    fs::remove(dir / ".exit");
    // The reader is this test. It fills the pipe first, so that the report
    // waits for room until the reader goes away: then the next byte meets
    // a pipe with no reader.
    int read_end = -1;
    if (reader) {
      read_end = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);  // not inherited by tmux
      ASSERT_GE(read_end, 0);
      const int filler = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
      ASSERT_GE(filler, 0);
      const std::string block(4096, 'f');
      while (::write(filler, block.data(), block.size()) > 0) {
      }
      ::close(filler);
    }
    Tmux term(tmp.path(), terminal_command(dir, "TOUCAN", "SUMCHECK_PRINTER=" + quoted(fifo.string())));
    ASSERT_TRUE(through_the_table(term));
    ASSERT_TRUE(term.wait_for_text(kPrint));
    term.send_text("y");
    term.send_keys("Enter");
    ASSERT_TRUE(term.wait_for_text(kSelect));
    term.send_text("a");
    term.send_keys("Enter");
    if (reader) {
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      EXPECT_FALSE(fs::exists(dir / ".exit"));  // waiting for room
      ::close(read_end);
    }
    ASSERT_TRUE(term.wait_for_text(reader ? "Error 57  at pgm-ctr: 520" : "Error 24  at pgm-ctr: 520"));
    ASSERT_TRUE(wait_for_file(dir / ".stty-after"));
    EXPECT_EQ(read_text(dir / ".exit"), "0\n");  // no death by SIGPIPE
  }
}

// A run in a real terminal that has reached its closing prompt.
struct TerminalCase {
  TempDir tmp;
  fs::path dir = tmp.path() / "dist";
  std::unique_ptr<Tmux> term;
  TerminalCase(int columns, int rows, const std::string& env = "") {
    copy_distribution(dir);
    term = std::make_unique<Tmux>(tmp.path(), terminal_command(dir, "", env), columns, rows);
  }
  void end_with_enter() {
    term->send_keys("Enter");
    ASSERT_TRUE(wait_for_file(dir / ".stty-after"));
    EXPECT_EQ(read_text(dir / ".exit"), "0\n");
    EXPECT_EQ(read_text(dir / ".stty-before"), read_text(dir / ".stty-after"));
    const std::string cursor = term->cursor();
    EXPECT_EQ(cursor.substr(cursor.size() - 2), ",1");
  }
};

TEST(TerminalFaults, ResizeRepaintsAndASmallWindowFollowsTheOutput) {
  TerminalCase t(80, 25);
  ASSERT_TRUE(t.term->wait_for_text(kClosingPrompt));
  const std::vector<std::string> before = t.term->screen();
  t.term->tmux("resize-window -x 100 -y 30");
  ASSERT_TRUE(t.term->wait_for([&](const std::vector<std::string>& rows) {
    return rows.size() == 30 && std::equal(before.begin(), before.end(), rows.begin());
  }));
  EXPECT_TRUE(t.term->wait_for_cursor("66,23,1")) << t.term->cursor();
  t.term->tmux("resize-window -x 80 -y 20");
  // Fewer than 24 rows: the newest rows and the prompt stay in view.
  ASSERT_TRUE(t.term->wait_for([&](const std::vector<std::string>& rows) {
    return rows.size() == 20 && rows[19] == kClosingPrompt && rows[17] == "All files passed";
  }));
  EXPECT_TRUE(t.term->wait_for_cursor("66,19,1")) << t.term->cursor();
  t.end_with_enter();
}

TEST(TerminalFaults, AWindowNarrowedAtAQuestionKeepsTheAnswerInView) {
  TerminalCase t(80, 25);
  ASSERT_TRUE(t.term->wait_for_text(kClosingPrompt));
  t.term->tmux("resize-window -x 60 -y 20");
  t.term->send_text("abc");
  // The 80 columns stay; the window shows the 60 up to the output position,
  // every row alike, so that the end of the prompt and the answer are seen.
  ASSERT_TRUE(t.term->wait_for([](const std::vector<std::string>& rows) {
    return rows.size() == 20 && rows[19] == kClosingPrompt.substr(10) + " abc";
  })) << t.term->screen().back();
  EXPECT_EQ(t.term->screen()[17], std::string("All files passed").substr(10));
  EXPECT_TRUE(t.term->wait_for_cursor("59,19,1")) << t.term->cursor();
  t.term->tmux("resize-window -x 80 -y 25");
  ASSERT_TRUE(t.term->wait_for([](const std::vector<std::string>& rows) {
    return rows.size() == 25 && rows[23] == kClosingPrompt + " abc" && rows[21] == "All files passed";
  })) << t.term->screen()[23];
  EXPECT_TRUE(t.term->wait_for_cursor("69,23,1")) << t.term->cursor();
  t.end_with_enter();
}

TEST(TerminalFaults, TerminalSmallerThan40By24) {
  TerminalCase t(30, 10);
  // 40 columns when the terminal has fewer than 80, clipped to 30 here; the
  // 66-character prompt runs on over two of the 40-column rows.
  ASSERT_TRUE(t.term->wait_for_text("RETURN TO DOS OR WINDOWS?"));
  const std::vector<std::string> rows = t.term->screen();
  ASSERT_EQ(rows.size(), 10u);
  EXPECT_EQ(rows[8], "CHECK SUM PROGRAM COMPLETE HIT");
  EXPECT_EQ(rows[9], "RETURN TO DOS OR WINDOWS?");
  EXPECT_TRUE(t.term->wait_for_cursor("26,9,1")) << t.term->cursor();
  t.end_with_enter();
}

TEST(TerminalFaults, DumbOrUnknownTerminalGetsPlainText) {
  for (const char* env : {"env TERM=dumb", "env -u TERM", "env TERM=no-such-terminal"}) {
    SCOPED_TRACE(env);
    TerminalCase t(80, 25, env);
    ASSERT_TRUE(t.term->wait_for_text(kClosingPrompt));
    const std::vector<std::string> rows = t.term->screen();
    const auto prompt = std::find(rows.begin(), rows.end(), kClosingPrompt);
    ASSERT_NE(prompt, rows.end());
    EXPECT_EQ(*(prompt - 2), "All files passed");
    EXPECT_EQ(*(prompt - 3), "doing file 21  of  21  percent file done  99");
    t.end_with_enter();
  }
}

// The calculation mode in a real terminal, at its print question, with the
// printer a file.
struct CalcTerminal {
  TempDir tmp;
  fs::path dir = tmp.path() / "dist";
  fs::path printer = tmp.path() / "report.txt";
  std::unique_ptr<Tmux> term;
  CalcTerminal() {
    copy_distribution(dir);
    term = std::make_unique<Tmux>(
        tmp.path(), terminal_command(dir, "TOUCAN", "SUMCHECK_PRINTER=" + quoted(printer.string())));
    EXPECT_TRUE(through_the_table(*term));
    EXPECT_TRUE(term->wait_for_text(kPrint));
  }
  // The rows that begin with `prompt`, as they stand.
  std::vector<std::string> rows_of(const std::string& prompt) const {
    std::vector<std::string> out;
    for (const auto& r : term->screen()) {
      if (r.rfind(prompt, 0) == 0) out.push_back(r);
    }
    return out;
  }
  // Waits for the end of the run; returns what was printed.
  std::string report() const {
    EXPECT_TRUE(term->wait_for_text(kDone));
    EXPECT_TRUE(wait_for_file(dir / ".exit"));
    EXPECT_EQ(read_text(dir / ".exit"), "0\n");
    return read_text(printer);
  }
};

std::size_t lines(const std::string& text) {
  return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
}

TEST(TerminalKeys, RepliesReportsAndStringsNeverReachTheAnswer) {
  CalcTerminal t;
  // What terminals send besides keys, in one burst around the one typed
  // "y": rxvt's Shift-Insert, a colour reply (OSC), a DCS reply, an X10
  // mouse report, a long device attributes report, a mode report.
  t.term->send_text(std::string("\x1b[2$") + "\x1b]11;rgb:0000/0000/0000\x1b\\" + "\x1bP1$r0m\x1b\\" +
                    "\x1b[M !!" + "\x1b[?65;1;2;6;9;15;16;17;18;21;22;28;29c" + "y" + "\x1b[?1;2$y");
  t.term->send_keys("Enter");
  ASSERT_TRUE(t.term->wait_for_text(kSelect));
  EXPECT_EQ(t.rows_of(kPrint), std::vector<std::string>{kPrint + " y"});
  t.term->send_text("A");
  t.term->send_keys("Enter");
  EXPECT_EQ(lines(t.report()), 21u);
}

TEST(TerminalKeys, KeypadAndModifiedKeysAsOnThePcKeyboard) {
  CalcTerminal t;
  t.term->send_text("y");
  t.term->send_keys("KPEnter");  // the keypad's Enter ends the line
  ASSERT_TRUE(t.term->wait_for_text(kSelect));
  t.term->send_text("ab");
  // Keys with Ctrl or Alt have codes of their own, which a question ignores.
  t.term->send_keys("C-Left M-Left C-Right C-Home C-End C-PageUp M-Delete C-F5 M-F12");
  t.term->send_text("x");
  t.term->send_keys("S-Left");                               // Shift-Left is Left on the PC: it erases the x
  t.term->send_keys("KP1 KP/ KP* KP- KP+ KP. KP0 KPEnter");  // the keypad types its characters
  ASSERT_TRUE(t.term->wait_for([](const std::vector<std::string>& rows) {
    return std::count_if(rows.begin(), rows.end(),
                         [](const std::string& r) { return r.rfind(kSelect, 0) == 0; }) == 2;
  }));
  EXPECT_EQ(t.rows_of(kSelect), (std::vector<std::string>{kSelect + " ab1/*-+.0", kSelect}));
  t.term->send_text("a");
  t.term->send_keys("KPEnter");
  EXPECT_EQ(lines(t.report()), 21u);
}

TEST(TerminalKeys, AltWithAKeyNeitherTypesNorClearsNorEndsTheLine) {
  // Terminals send Alt with a key as Esc and the key. Read whole, it is the
  // PC's Alt code, which a question ignores; a lone Esc still clears.
  const struct {
    const char* what;
    const char* before;  // typed first
    const char* keys;    // then these
    const char* after;   // typed after a pause longer than the Esc wait
    bool prints;         // whether the answer is "y"
  } cases[] = {
      {"Alt-y after n", "n", "M-y", "", false},
      {"Alt-[ after y", "y", "M-[", "", true},
      {"Alt-O after y", "y", "M-O", "", true},
      {"Alt-Enter after y is no empty answer", "y", "M-Enter", "", true},
      {"a lone Esc clears the line", "n", "Escape", "y", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    CalcTerminal t;
    t.term->send_text(c.before);
    t.term->send_keys(c.keys);
    // Alt-[ and Alt-O may begin longer sequences and an Esc a key with Alt:
    // the program waits a moment for more before it decides.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    if (*c.after != '\0') t.term->send_text(c.after);
    t.term->send_keys("Enter");
    if (!c.prints) {
      EXPECT_EQ(t.report(), "");
      EXPECT_FALSE(fs::exists(t.printer));
      EXPECT_EQ(t.rows_of(kPrint), std::vector<std::string>{kPrint + " n"});
      continue;
    }
    if (!t.term->wait_for_text(kSelect)) {
      ADD_FAILURE() << "not asked which rows: " << t.rows_of(kPrint)[0];
      continue;
    }
    EXPECT_EQ(t.rows_of(kPrint), std::vector<std::string>{kPrint + " y"});
    // "f" and Alt-a: only the failed rows, which are none.
    t.term->send_text("f");
    t.term->send_keys("M-a Enter");
    EXPECT_EQ(t.report(), "");
    EXPECT_FALSE(fs::exists(t.printer));
    EXPECT_EQ(t.rows_of(kSelect), std::vector<std::string>{kSelect + " f"});
  }
}

TEST(ScriptedInput, AnswersFromAPipeWriteTheReportTheTerminalRunWrites) {
  CalcTerminal t;
  t.term->send_text("y");
  t.term->send_keys("Enter");
  ASSERT_TRUE(t.term->wait_for_text(kSelect));
  t.term->send_text("A");
  t.term->send_keys("Enter");
  const std::string report = t.report();
  ASSERT_EQ(lines(report), 21u);
  // The same answers from a script: the polls while files are summed leave
  // them to the questions.
  const fs::path scripted = t.tmp.path() / "scripted.txt", out = t.tmp.path() / "out.txt";
  EXPECT_EQ(run_shell("cd " + quoted(t.dir.string()) +
                      " && printf '\\n\\ny\\nA\\n' | SUMCHECK_PRINTER=" + quoted(scripted.string()) +
                      " timeout 60 " + quoted(program()) + " TOUCAN > " + quoted(out.string())),
            0);
  EXPECT_EQ(read_text(scripted), report);
  EXPECT_TRUE(read_text(out).ends_with(kPrint + " y\n" + kSelect + " A\n" + kDone + "\n")) << read_text(out);
}

TEST(TerminalFaults, ARepaintClearsWithoutACopyOfTheScreenForTheScrollback) {
  // xterm's description, as VTE-based terminals use it: its `clear` holds
  // "ESC [ 2 J", which VTE copies into the scrollback. A repaint goes home
  // and clears to the end of the screen instead (`home`, `ed`).
  TerminalCase t(80, 25, "env TERM=xterm-256color");
  ASSERT_TRUE(t.term->wait_for_text(kClosingPrompt));
  const fs::path bytes = t.tmp.path() / "bytes";
  t.term->tmux("pipe-pane -O " + quoted("cat > " + quoted(bytes.string())));
  t.term->tmux("resize-window -x 100 -y 30");
  ASSERT_TRUE(wait_for_text_in(bytes, "WINDOWS?"));
  t.term->tmux("pipe-pane");
  const std::string repaint = read_text(bytes);
  EXPECT_NE(repaint.find("\x1b[H\x1b[J"), std::string::npos);
  EXPECT_EQ(repaint.find("\x1b[2J"), std::string::npos);
  EXPECT_LT(repaint.find("\x1b[H\x1b[J"), repaint.find("WINDOWS?")) << "cleared before the rows";
  t.end_with_enter();
}

TEST(PlainTextLog, AnAnswerEditedAtTheKeyboardIsLoggedAsItStood) {
  // Keys from a terminal, the screen into a file.
  TempDir tmp;
  const fs::path dir = tmp.path() / "dist", log = tmp.path() / "log.txt";
  copy_distribution(dir);
  Tmux term(tmp.path(), "cd " + quoted(dir.string()) + " && " + quoted(program()) + " TOUCAN > " +
                            quoted(log.string()) + "; sleep 120");
  for (const std::string& prompt : {kDisplay + " ", kPause + " "}) {
    ASSERT_TRUE(wait_for_text_in(log, prompt));
    term.send_keys("Enter");
  }
  ASSERT_TRUE(wait_for_text_in(log, kPrint + " "));
  term.send_keys("y BSpace n Enter");
  ASSERT_TRUE(wait_for_text_in(log, kDone));
  EXPECT_TRUE(read_text(log).ends_with("DONE!\n" + kPrint + " n\n" + kDone + "\n")) << read_text(log);
}

}  // namespace
}  // namespace sumcheck::e2e
