// Output that cannot go out at once, or not at all: a non-blocking pipe or
// terminal that is full for a while, a printer file at its size limit, a
// window far larger than the screen, and memory that runs out. Nothing is
// lost, and every end is reported with the terminal given back.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "e2e_support.h"

extern char** environ;

namespace sumcheck::e2e {
namespace {

// Waits until the process makes no more progress on its own: asleep, and no
// CPU time spent over a quarter of a second. False once it has ended.
bool wait_until_idle(const std::string& pid) {
  std::string last;
  int quiet = 0;
  for (int i = 0; i < 2000 && quiet < 12; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const std::string stat = read_text("/proc/" + pid + "/stat");
    const auto close = stat.rfind(')');
    if (close == std::string::npos || stat.compare(close + 2, 1, "Z") == 0) return false;
    std::istringstream fields(stat.substr(close + 2));
    std::string state, skip, utime, stime;
    fields >> state;
    for (int f = 4; f <= 13; ++f) fields >> skip;
    fields >> utime >> stime;
    const std::string now = utime + "/" + stime;
    quiet = state == "S" && now == last ? quiet + 1 : 0;
    last = now;
  }
  return quiet >= 12;
}

// Waits until the terminal `tty` takes no more output (stopped by Ctrl-S).
bool wait_until_output_stopped(const std::string& tty) {
  const int fd = ::open(tty.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return false;
  bool stopped = false;
  for (int i = 0; i < 500 && !stopped; ++i) {
    stopped = ::write(fd, "", 1) < 0 && errno == EAGAIN;  // a NUL shows nothing
    if (!stopped) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ::close(fd);
  return stopped;
}

TEST(OutputFaults, ANonBlockingPipeWithASlowReaderLosesNothing) {
  // A pipe of one page that is all but full when the program starts, in
  // non-blocking mode; its reader comes only once it is full, so the
  // program's writes meet EAGAIN. Every byte must arrive, as in a file.
  for (const char* args : {"", "TOUCAN"}) {
    SCOPED_TRACE(*args ? "the calculation mode" : "the verification run");
    TempDir tmp;
    const fs::path dir = tmp.path() / "dist";
    copy_distribution(dir);
    const std::string command = "cd " + quoted(dir.string()) + " && exec " + quoted(program()) + " " + args;
    ASSERT_EQ(run_shell(command + " < /dev/null > " + quoted((tmp.path() / "direct").string())), 0);

    int fds[2];
    ASSERT_EQ(::pipe2(fds, O_CLOEXEC), 0);
    ASSERT_EQ(::fcntl(fds[1], F_SETPIPE_SZ, 4096), 4096);
    const std::string filler(4000, '#');
    ASSERT_EQ(::write(fds[1], filler.data(), filler.size()), static_cast<ssize_t>(filler.size()));
    ASSERT_EQ(::fcntl(fds[1], F_SETFL, O_NONBLOCK), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    const std::string full = command;
    char* argv[] = {const_cast<char*>("sh"), const_cast<char*>("-c"), const_cast<char*>(full.c_str()),
                    nullptr};
    pid_t pid = 0;
    ASSERT_EQ(::posix_spawn(&pid, "/bin/sh", &actions, nullptr, argv, environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);

    // The slow reader: nothing until the program has ended or waits.
    int status = 0;
    const bool ended = !wait_until_idle(std::to_string(pid)) && ::waitpid(pid, &status, 0) == pid;
    std::string got;
    char buf[1024];
    ssize_t n;
    while ((n = ::read(fds[0], buf, sizeof buf)) > 0) got.append(buf, static_cast<std::size_t>(n));
    ::close(fds[0]);
    if (!ended) {
      ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    }
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    const std::string expected = filler + read_text(tmp.path() / "direct");
    EXPECT_EQ(got.size(), expected.size());
    EXPECT_TRUE(got == expected) << got.substr(filler.size());
  }
}

TEST(OutputFaults, ANonBlockingTerminalStoppedByCtrlSLosesNoFrame) {
  // Output stopped with Ctrl-S on a terminal in non-blocking mode: the
  // frames wait for Ctrl-Q instead of being dropped and counted as drawn.
  TempDir tmp;
  const fs::path dir = tmp.path() / "dist";
  copy_distribution(dir);
  const fs::path fifo = tmp.path() / "answers";  // the answers, so that the terminal keeps Ctrl-S
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const int answers = ::open(fifo.c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(answers, 0);
  const std::string non_blocking =
      "perl -MFcntl -e 'fcntl(STDOUT, F_SETFL, fcntl(STDOUT, F_GETFL, 0) | O_NONBLOCK) or die; exec @ARGV or "
      "die'";
  Tmux term(tmp.path(),
            "cd " + quoted(dir.string()) + " && sh -c " +
                quoted("echo $$ > .pid; exec " + non_blocking + " " + quoted(program()) + " TOUCAN") + " < " +
                quoted(fifo.string()) + "; echo $? > .exit; sleep 120");
  ASSERT_TRUE(term.wait_for_text(kDisplay));
  term.send_keys("C-s");
  ASSERT_TRUE(wait_until_output_stopped(term.pane_tty()));
  ASSERT_EQ(::write(answers, "\n", 1), 1);
  // The table and the pause are drawn into the stopped terminal now.
  int unread = 1;
  for (int i = 0; i < 1000 && unread > 0; ++i) {
    ASSERT_EQ(::ioctl(answers, FIONREAD, &unread), 0);
    if (unread > 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_EQ(unread, 0);
  ASSERT_TRUE(wait_until_idle(read_text(dir / ".pid").substr(0, read_text(dir / ".pid").size() - 1)));
  term.send_keys("C-q");
  ASSERT_TRUE(term.wait_for_text(kPause));
  ASSERT_EQ(::write(answers, "\nn\n", 3), 3);
  ASSERT_TRUE(term.wait_for_text(kDone));
  ASSERT_TRUE(wait_for_file(dir / ".exit"));
  EXPECT_EQ(read_text(dir / ".exit"), "0\n");
  ::close(answers);
}

TEST(OutputFaults, APrinterFileAtItsSizeLimitIsOutOfPaper) {
  // ulimit -f: the report's file cannot grow past 100 bytes. The write
  // fails like one on a full device (error 27), instead of SIGXFSZ ending
  // the program unreported.
  TempDir tmp;
  const fs::path dir = tmp.path() / "dist";
  copy_distribution(dir);
  const fs::path report = tmp.path() / "report.txt";
  Tmux term(tmp.path(),
            terminal_command(dir, "TOUCAN",
                             "SUMCHECK_PRINTER=" + quoted(report.string()) + " prlimit --fsize=100"));
  ASSERT_TRUE(through_the_table(term));
  for (const auto& [prompt, answer] : {std::pair{kPrint, "y"}, std::pair{kSelect, "a"}}) {
    ASSERT_TRUE(term.wait_for_text(prompt));
    term.send_text(answer);
    term.send_keys("Enter");
  }
  ASSERT_TRUE(term.wait_for_text("Error 27  at pgm-ctr: 520"));
  ASSERT_TRUE(wait_for_file(dir / ".stty-after"));
  EXPECT_EQ(read_text(dir / ".exit"), "0\n");
  EXPECT_EQ(fs::file_size(report), 100u);
  EXPECT_EQ(read_text(dir / ".stty-before"), read_text(dir / ".stty-after"));
}

TEST(OutputFaults, AHugeWindowNeedsNoMoreMemoryThanTheScreen) {
  // A window of 65535 by 65535 cells: what the program keeps of it is its
  // own 25 rows. A gigabyte of address space is plenty.
#ifdef SUMCHECK_SANITIZED
  const std::string limit;  // the sanitizers reserve more than any limit allows
#else
  const std::string limit = "prlimit --as=1073741824 ";
#endif
  TempDir tmp;
  const fs::path dir = tmp.path() / "dist";
  copy_distribution(dir);
  Tmux term(tmp.path(),
            "cd " + quoted(dir.string()) +
                " && stty -g > .stty-before; stty rows 65535 cols 65535; stty size > .size; " + limit +
                quoted(program()) +
                " < /dev/null; echo $? > .exit; stty rows 25 cols 80; stty -g > .stty-after; sleep 120");
  ASSERT_TRUE(wait_for_file(dir / ".stty-after"));
  ASSERT_EQ(read_text(dir / ".size"), "65535 65535\n");
  EXPECT_EQ(read_text(dir / ".exit"), "0\n");
  const std::vector<std::string> rows = term.screen();
  ASSERT_EQ(rows.size(), 25u);
  // The input has ended: the question was answered at once, and its line
  // moved up as the screen scrolled.
  EXPECT_EQ(rows[20], "All files passed");
  EXPECT_EQ(rows[22], kClosingPrompt);
  EXPECT_EQ(read_text(dir / ".stty-before"), read_text(dir / ".stty-after"));
}

TEST(OutputFaults, TooLittleMemoryToStartIsError7NeverAnAbort) {
  // The address space limited a little further each time, from less than
  // the system's loader needs to what a whole run does: once the program
  // has begun, every run ends with its own report of error 7 or runs
  // through, status 0, never an abort of the C++ library (which finds no
  // memory for the exception that says memory ran out).
#ifdef SUMCHECK_SANITIZED
  GTEST_SKIP() << "a sanitized build reserves its shadow memory up front";
#else
  TempDir tmp;
  const fs::path dir = tmp.path() / "dist";
  copy_distribution(dir);
  ASSERT_EQ(run_shell("command -v prlimit > /dev/null"), 0) << "prlimit (util-linux) is needed";
  const std::string out = quoted((tmp.path() / "out.txt").string());
  const std::string err = quoted((tmp.path() / "err.txt").string());
  bool began = false, ran_through = false;
  int reports = 0;
  for (std::int64_t limit = std::int64_t{2} << 20; limit < (std::int64_t{256} << 20) && !ran_through;
       limit += std::int64_t{16} << 10) {
    SCOPED_TRACE("address space limited to " + std::to_string(limit) + " bytes");
    const int status =
        run_shell("cd " + quoted(dir.string()) + " && timeout 60 prlimit --as=" + std::to_string(limit) +
                  " " + quoted(program()) + " < /dev/null > " + out + " 2> " + err);
    const std::string shown = read_text(tmp.path() / "out.txt");
    const std::string errors = read_text(tmp.path() / "err.txt");
    EXPECT_EQ(errors.find("terminate"), std::string::npos) << errors;
    // Below what the loader needs the program never begins (127, or a
    // signal in the loader with nothing written).
    if (!began && shown.empty()) continue;
    began = true;
    EXPECT_EQ(status, 0) << shown << errors;
    static const std::regex report("\nError 7  at pgm-ctr: [0-9]+ \n$");
    ran_through = shown.ends_with(kClosingPrompt + " \n");
    if (!ran_through) {
      EXPECT_TRUE(std::regex_search(shown, report)) << shown << errors;
      ++reports;
    }
    if (HasFailure()) return;
  }
  EXPECT_TRUE(ran_through);
  EXPECT_GT(reports, 0);
#endif
}

TEST(OutputFaults, EveryAllocationFailureEndsWithError7AndTheTerminalBack) {
  // One allocation made to fail, each in turn: from the first after main
  // began (the devices' set-up among them) to the last of the run, and
  // each of those after the program's end was thrown (the last frame).
#ifndef SUMCHECK_ALLOC_FAULT
  GTEST_SKIP() << "allocations are made to fail only without the sanitizers, which bring their own allocator";
#else
  TempDir tmp;
  const fs::path dir = tmp.path() / "dist";
  copy_distribution(dir);
  const fs::path log = tmp.path() / "alloc.log";
  for (const std::string mode : {"main", "end"}) {
    int fired = 0;
    for (int n = 1; n < 1000; ++n) {
      SCOPED_TRACE(mode + " " + std::to_string(n));
      for (const char* file : {".exit", ".stty-after"}) fs::remove(dir / file);
      fs::remove(log);
      Tmux term(tmp.path(), terminal_command(dir, "",
                                             "ALLOC_FAULT=" + quoted(mode + " " + std::to_string(n)) +
                                                 " ALLOC_FAULT_LOG=" + quoted(log.string()) +
                                                 " LD_PRELOAD=" + quoted(SUMCHECK_ALLOC_FAULT)));
      // It ends at once with the report, or comes to the closing prompt.
      ASSERT_TRUE(term.wait_for([&](const std::vector<std::string>& rows) {
        return fs::exists(dir / ".stty-after") || any_row(rows, kClosingPrompt);
      }));
      if (!fs::exists(dir / ".stty-after")) term.send_keys("Enter");
      ASSERT_TRUE(wait_for_file(dir / ".stty-after"));
      EXPECT_EQ(read_text(dir / ".exit"), "0\n");
      EXPECT_EQ(read_text(dir / ".stty-before"), read_text(dir / ".stty-after"));
      EXPECT_EQ(term.tmux("display-message -p '#{keypad_flag},#{cursor_flag}'"), "0,1\n");
      if (read_text(log).find("fired") == std::string::npos) break;  // the run has fewer allocations
      ++fired;
      EXPECT_TRUE(any_row(term.screen(), "Error 7  at pgm-ctr: ")) << term.screen()[0];
      if (HasFailure()) return;
    }
    EXPECT_GT(fired, 0);
  }
#endif
}

}  // namespace
}  // namespace sumcheck::e2e
