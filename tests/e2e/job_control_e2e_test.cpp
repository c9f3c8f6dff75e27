// Stops, continues and ending signals in a real terminal: Ctrl-Z and `fg`
// under any parent, a continue that comes while the program stops itself,
// a stop that is not the program's own, and every signal that ends the
// program giving the terminal back first.

#include <gtest/gtest.h>
#include <sys/syscall.h>

#include <algorithm>
#include <csignal>
#include <fstream>
#include <memory>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "e2e_support.h"

namespace sumcheck::e2e {
namespace {

const std::string kIntro = "This program will check your files to make sure they are OK";
// The first row at the closing prompt: the run's rows have scrolled up.
const std::string kFirstRowAtPrompt = "The file:  15 station4.dat was found";

std::string rows_text(const std::vector<std::string>& rows) {
  std::string text;
  for (const auto& r : rows) text += r + "\n";
  return text;
}

// The shell waits for a command: its prompt is the last row written.
bool shell_prompt_last(const std::vector<std::string>& rows) {
  const auto last = std::find_if(rows.rbegin(), rows.rend(), [](const std::string& r) { return !r.empty(); });
  return last != rows.rend() && last->rfind("bash-5", 0) == 0;
}

bool shell_prompt_shown(const std::vector<std::string>& rows) {
  return std::any_of(rows.begin(), rows.end(), [](const std::string& r) { return r.rfind("bash-", 0) == 0; });
}

// The terminal modes of the tmux window, as `stty -g` prints them.
std::string window_modes(const Tmux& term, const fs::path& scratch) {
  if (run_shell("stty -F " + quoted(term.pane_tty()) + " -g > " + quoted(scratch.string())) != 0) {
    return "stty failed";
  }
  return read_text(scratch);
}

// An interactive shell with job control in a window of its own, in a copy
// of the distribution.
struct Shell {
  TempDir tmp;
  fs::path dir = tmp.path() / "dist";
  std::unique_ptr<Tmux> term;
  explicit Shell(bool slow_file, int rows = 25) {
    copy_distribution(dir);
    if (slow_file) make_summing_slow(dir);
    term = std::make_unique<Tmux>(
        tmp.path(), "cd " + quoted(dir.string()) + " && exec bash --norc --noprofile -i", 80, rows);
  }
  void type(const std::string& line) const {
    term->send_text(line);
    term->send_keys("Enter");
  }
  std::string modes() const { return window_modes(*term, tmp.path() / "modes"); }
  // The terminal as the shell leaves it for a command, noted in `file`.
  std::string modes_for_a_command(const std::string& file) const {
    type("stty -g > " + file);
    return wait_for_file(dir / file) ? read_text(dir / file) : "no " + file;
  }
};

// Whether `rows` are the program's screen as `shown` had it, nothing of the
// shell's left, but for the progress line of entry 5, which goes on.
bool as_shown(const std::vector<std::string>& rows, const std::vector<std::string>& shown) {
  static const std::regex progress("doing file 5  of  21  percent file done +[0-9]+");
  if (rows.size() != shown.size()) return false;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (rows[i] != shown[i] &&
        !(std::regex_match(rows[i], progress) && std::regex_match(shown[i], progress))) {
      return false;
    }
  }
  return true;
}

// How the interactive shell starts the program: as its job itself, or
// under a parent that the shell waits for (and takes the terminal back
// from as soon as that parent stops).
enum class Parent { None, Sh, Timeout, Make };

struct Suspension {
  const char* name;  // also the case's name
  Parent parent;
  bool summing;          // else at the closing prompt
  const char* end_keys;  // what ends the program after the stops
};

void PrintTo(const Suspension& c, std::ostream* os) {
  *os << c.name;
}

std::string started_under(Parent parent, const fs::path& scratch) {
  switch (parent) {
    case Parent::None: return quoted(program());
    case Parent::Sh: return "sh -c " + quoted(quoted(program()) + "; true");
    case Parent::Timeout: return "timeout --foreground 300 " + quoted(program());
    case Parent::Make:
      std::ofstream(scratch / "Makefile") << "run:\n\t@cd . && " << quoted(program()) << "\n";
      return "make -s -f " + quoted((scratch / "Makefile").string()) + " run";
  }
  return "";
}

const Suspension kSuspensions[] = {
    {"Itself_AtThePrompt", Parent::None, false, "Enter"},
    {"Itself_WhileSumming", Parent::None, true, "C-c"},
    {"ShC_AtThePrompt", Parent::Sh, false, "C-c"},
    {"ShC_WhileSumming", Parent::Sh, true, "C-c"},
    {"Timeout_AtThePrompt", Parent::Timeout, false, "C-c"},
    {"Timeout_WhileSumming", Parent::Timeout, true, "C-c"},
    {"Make_AtThePrompt", Parent::Make, false, "C-c"},
    {"Make_WhileSumming", Parent::Make, true, "C-c"},
};

class CtrlZAndFg : public ::testing::TestWithParam<Suspension> {};

TEST_P(CtrlZAndFg, GiveTheTerminalBackAndTakeItAgainAsItWas) {
  // Ctrl-Z gives the terminal back as it was before the program, and stops
  // it, whoever its parent is; `fg` brings it back, its screen drawn again
  // as it stood, in its own modes, the cursor where it was, every time.
  const Suspension& c = GetParam();
  Shell sh(c.summing);
  sh.type("stty -g > .stty-before; " + started_under(c.parent, sh.tmp.path()));
  ASSERT_TRUE(sh.term->wait_for_text(c.summing ? kSummingEntry5 : kClosingPrompt));
  const std::vector<std::string> shown = sh.term->screen();
  ASSERT_EQ(shown.size(), 25u);
  if (c.summing) {
    EXPECT_EQ(shown[0], kIntro);
  } else {
    EXPECT_EQ(shown[0], kFirstRowAtPrompt);
    EXPECT_EQ(shown[21], "All files passed");
    EXPECT_EQ(shown[23], kClosingPrompt);
  }
  const std::string running = sh.modes();
  for (int stop = 1; stop <= 3; ++stop) {
    SCOPED_TRACE("stop " + std::to_string(stop));
    sh.term->send_keys("C-z");
    ASSERT_TRUE(sh.term->wait_for_text("Stopped"));
    if (stop == 1) {
      EXPECT_EQ(sh.modes_for_a_command(".stty-stopped"), read_text(sh.dir / ".stty-before"));
    }
    sh.type("fg");
    // A program slower to stop than its parent gives the terminal back
    // after the shell's notice: the cursor goes back to the program's
    // output, and what the shell writes next lands over the notice. Only
    // the whole screen tells the repaint.
    ASSERT_TRUE(sh.term->wait_for([&](const std::vector<std::string>& rows) {
      return as_shown(rows, shown);
    })) << rows_text(sh.term->screen());
    EXPECT_EQ(sh.modes(), running) << rows_text(sh.term->screen());
    EXPECT_TRUE(c.summing ? sh.term->wait_for([&](const std::vector<std::string>&) {
      return sh.term->cursor().ends_with(",0");
    })
                          : sh.term->wait_for_cursor("66,23,1"))
        << sh.term->cursor();
  }
  sh.term->send_keys(c.end_keys);
  ASSERT_TRUE(sh.term->wait_for(shell_prompt_shown));
  if (std::string(c.end_keys) == "Enter") {
    // fg's status, which is the program's.
    sh.type("echo $? > .exit");
    ASSERT_TRUE(wait_for_file(sh.dir / ".exit"));
    EXPECT_EQ(read_text(sh.dir / ".exit"), "0\n");
  }
  EXPECT_EQ(sh.modes_for_a_command(".stty-after"), read_text(sh.dir / ".stty-before"));
}

INSTANTIATE_TEST_SUITE_P(JobControl, CtrlZAndFg, ::testing::ValuesIn(kSuspensions),
                         [](const ::testing::TestParamInfo<Suspension>& c) {
                           return std::string(c.param.name);
                         });

TEST(JobControl, ContinuedInTheBackgroundItLeavesTheTerminalToTheShell) {
  // Ctrl-Z, then `bg`: the program goes on summing, but the terminal is the
  // shell's. Neither the program's raw modes nor its frames may land there:
  // a frame drawn meanwhile would move the shell's cursor up to the
  // progress line. `fg` gives it the terminal again, and it draws
  // everything.
  Shell sh(true);
  sh.type("stty -g > .stty-before; sh -c 'echo $$ > .pid; exec " + quoted(program()) + "'");
  ASSERT_TRUE(sh.term->wait_for_text(kSummingEntry5));
  const std::string running = sh.modes();
  sh.term->send_keys("C-z");
  ASSERT_TRUE(sh.term->wait_for_text("Stopped"));
  sh.type("bg");
  ASSERT_TRUE(sh.term->wait_for_text(" &"));
  EXPECT_EQ(sh.modes_for_a_command(".stty-in-the-background"), read_text(sh.dir / ".stty-before"));
  // Long enough for a program that draws in the background to draw.
  ASSERT_EQ(run_shell("sleep 0.3"), 0);
  sh.type("echo after-a-while");
  ASSERT_TRUE(sh.term->wait_for([](const std::vector<std::string>& rows) {
    return std::any_of(rows.begin(), rows.end(), [](const std::string& r) { return r == "after-a-while"; });
  }));
  const std::vector<std::string> rows = sh.term->screen();
  const auto row_of = [&rows](const std::string& text) {
    return std::find_if(rows.begin(), rows.end(),
                        [&](const std::string& r) { return r.find(text) != std::string::npos; }) -
           rows.begin();
  };
  // The shell's rows follow the program's, in the order it wrote them (the
  // screen may have scrolled).
  EXPECT_TRUE(row_of(kSummingEntry5) < row_of("Stopped") && row_of("Stopped") < row_of("# bg") &&
              row_of("# bg") < row_of("echo after-a-while"))
      << rows_text(rows);
  // In the foreground again (continued, or only handed the terminal while
  // it ran): its modes and its whole screen. A look at the terminal that
  // the program took while "fg" was typed stops it (SIGTTIN), and the shell
  // may report that stop only after it has continued it: then "fg" once
  // more, as a user would.
  const auto repainted = [](const std::vector<std::string>& screen) {
    return screen.size() == 25 && screen[0] == kIntro && any_row(screen, kSummingEntry5) &&
           !any_row(screen, "bash-5");
  };
  const auto stops = [](const std::vector<std::string>& screen) {
    return std::count_if(screen.begin(), screen.end(),
                         [](const std::string& r) { return r.find("Stopped") != std::string::npos; });
  };
  for (int tries = 0; tries < 3 && !repainted(sh.term->screen()); ++tries) {
    const auto stops_before = stops(sh.term->screen());
    sh.type("fg");
    ASSERT_TRUE(sh.term->wait_for([&](const std::vector<std::string>& screen) {
      return repainted(screen) || (stops(screen) > stops_before && shell_prompt_last(screen));
    })) << rows_text(sh.term->screen());
  }
  ASSERT_TRUE(repainted(sh.term->screen())) << rows_text(sh.term->screen());
  EXPECT_EQ(sh.modes(), running);
  EXPECT_EQ(signal_program(sh.dir, "KILL"), 0);
}

TEST(JobControl, EndedInTheBackgroundItLeavesTheShellsRowsAlone) {
  // Ctrl-Z, `bg`, then `kill -TERM %1`: the terminal is the shell's, and
  // the ending signal's restore writes nothing there (its bytes would move
  // the shell's cursor back up to the program's rows). A window tall
  // enough that nothing scrolls.
  Shell sh(true, 50);
  sh.type("stty -g > .stty-before; " + quoted(program()));
  ASSERT_TRUE(sh.term->wait_for_text(kSummingEntry5));
  sh.term->send_keys("C-z");
  ASSERT_TRUE(sh.term->wait_for_text("Stopped"));
  sh.type("bg");
  ASSERT_TRUE(sh.term->wait_for_text(" &"));
  sh.type("echo before-the-kill");
  ASSERT_TRUE(sh.term->wait_for([](const std::vector<std::string>& rows) {
    return any_row(rows, "before-the-kill") && shell_prompt_last(rows) &&
           std::count_if(rows.begin(), rows.end(),
                         [](const std::string& r) { return r == "before-the-kill"; }) == 1;
  }));
  const std::vector<std::string> before = sh.term->screen();
  const auto prompt_row = static_cast<std::size_t>(
      std::find_if(before.rbegin(), before.rend(), [](const std::string& r) { return !r.empty(); }).base() -
      before.begin() - 1);
  // Should the run have reached its closing question meanwhile (a slow,
  // busy machine), its read of the terminal in the background stopped it,
  // as it stops any program: the continue lets the signal take it.
  sh.type("kill -TERM %1; kill -CONT %1; sleep 0.5; echo after-the-kill");
  ASSERT_TRUE(sh.term->wait_for([](const std::vector<std::string>& rows) {
    return std::any_of(rows.begin(), rows.end(), [](const std::string& r) { return r == "after-the-kill"; });
  })) << rows_text(sh.term->screen());
  sh.type("jobs; echo listed");
  ASSERT_TRUE(sh.term->wait_for([](const std::vector<std::string>& rows) {
    return std::any_of(rows.begin(), rows.end(), [](const std::string& r) { return r == "listed"; });
  })) << rows_text(sh.term->screen());
  const std::vector<std::string> after = sh.term->screen();
  // Every row above the prompt as it was, the command typed at the prompt,
  // and the shell's answers below it.
  for (std::size_t i = 0; i < prompt_row; ++i) EXPECT_EQ(after[i], before[i]) << "row " << i;
  EXPECT_EQ(after[prompt_row],
            before[prompt_row] + " kill -TERM %1; kill -CONT %1; sleep 0.5; echo after-the-kill")
      << rows_text(after);
  const std::vector<std::string> below(after.begin() + static_cast<std::ptrdiff_t>(prompt_row) + 1,
                                       after.end());
  EXPECT_TRUE(any_row(below, "Terminated")) << rows_text(after);
  EXPECT_TRUE(std::find(below.begin(), below.end(), "after-the-kill") != below.end()) << rows_text(after);
}

TEST(JobControl, RowsReachAPipeAsTheyAreDoneAndStayAfterCtrlC) {
  // `sumcheck | tee .log` from an interactive shell, entry 5 so large that
  // it is summed for minutes: the rows so far reach the log while the
  // program works, and Ctrl-C (the whole job, tee too) leaves them there.
  Shell sh(true);
  const fs::path log = sh.dir / ".log";
  sh.type(quoted(program()) + " | tee .log");
  const std::string so_far = "The file:  5 TIDECALC.EXE was found \nProcessing Sumchecks now\n";
  ASSERT_TRUE(wait_for_text_in(log, so_far)) << read_text(log);
  const std::string before = read_text(log);
  EXPECT_TRUE(
      before.starts_with("This program will check your files to make sure they are OK\n\n"
                         "The file:  1 README.TXT was found \nProcessing Sumchecks now\n"
                         "doing file 1  of  21  percent file done  86             \n"))
      << before;
  EXPECT_TRUE(before.ends_with(so_far)) << before;  // not the progress row under way
  sh.term->send_keys("C-c");
  sh.type("echo \"ended $?\"");
  ASSERT_TRUE(sh.term->wait_for([](const std::vector<std::string>& rows) {
    return std::any_of(rows.begin(), rows.end(),
                       [](const std::string& r) { return r.starts_with("ended 1"); });
  })) << rows_text(sh.term->screen());
  EXPECT_TRUE(any_row(sh.term->screen(), "ended 130")) << rows_text(sh.term->screen());
  EXPECT_EQ(read_text(log), before);
}

TEST(JobControl, AStopThatIsNotTheProgramsOwnIsFollowedUpWhenItGoesOn) {
  // SIGSTOP cannot be caught: the terminal stays as the program had it, and
  // whoever takes it meanwhile puts other modes there and writes over the
  // screen. Going on, the program takes it again and draws everything.
  {
    SCOPED_TRACE("kill -STOP, then the shell's fg");
    Shell sh(false);
    sh.type("stty -g > .stty-before; sh -c 'echo $$ > .pid; exec " + quoted(program()) + "'");
    ASSERT_TRUE(sh.term->wait_for_text(kClosingPrompt));
    const std::string running = sh.modes();
    ASSERT_EQ(signal_program(sh.dir, "STOP"), 0);
    ASSERT_TRUE(sh.term->wait_for_text("Stopped"));
    sh.type("fg");
    ASSERT_TRUE(sh.term->wait_for([](const std::vector<std::string>& rows) {
      return rows.size() == 25 && rows[0] == kFirstRowAtPrompt && rows[23] == kClosingPrompt &&
             !any_row(rows, "fg");
    })) << sh.term->screen().back();
    EXPECT_EQ(sh.modes(), running);
    sh.term->send_keys("Enter");
    ASSERT_TRUE(sh.term->wait_for(shell_prompt_shown));
    EXPECT_EQ(sh.modes_for_a_command(".stty-after"), read_text(sh.dir / ".stty-before"));
  }
  {
    SCOPED_TRACE("kill -STOP, the terminal reset and written over, kill -CONT");
    TempDir tmp;
    const fs::path dir = tmp.path() / "dist";
    copy_distribution(dir);
    Tmux term(tmp.path(), terminal_command(dir));
    ASSERT_TRUE(term.wait_for_text(kClosingPrompt));
    const std::string running = window_modes(term, tmp.path() / "modes");
    const std::string tty = term.pane_tty();
    const std::string pid = quoted((dir / ".pid").string());
    ASSERT_EQ(run_shell("kill -STOP $(cat " + pid + ") && stty -F " + quoted(tty) +
                        " sane && printf '\\033[H\\033[2Jwritten over' > " + quoted(tty)),
              0);
    ASSERT_TRUE(term.wait_for_text("written over"));
    ASSERT_EQ(run_shell("kill -CONT $(cat " + pid + ")"), 0);
    ASSERT_TRUE(term.wait_for([](const std::vector<std::string>& rows) {
      return rows.size() == 25 && rows[0] == kFirstRowAtPrompt && rows[23] == kClosingPrompt;
    })) << term.screen()[0];
    EXPECT_EQ(window_modes(term, tmp.path() / "modes"), running);
    term.send_keys("Enter");
    ASSERT_TRUE(wait_for_file(dir / ".stty-after"));
    EXPECT_EQ(read_text(dir / ".exit"), "0\n");
    EXPECT_EQ(read_text(dir / ".stty-before"), read_text(dir / ".stty-after"));
  }
}

// True once a thread of the process `pid` is inside the system call
// `number`, looking every few milliseconds for up to 20 seconds.
bool wait_until_in_call(const std::string& pid, long number) {
  const std::string wanted = std::to_string(number) + " ";
  for (int i = 0; i < 4000; ++i) {
    std::error_code ec;
    for (const auto& task : fs::directory_iterator("/proc/" + pid + "/task", ec)) {
      if (read_text(task.path() / "syscall").starts_with(wanted)) return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return false;
}

TEST(JobControl, AContinueWhileTheProgramStopsItselfIsNotLost) {
  // On Ctrl-Z the program gives the terminal back, then stops itself. A
  // continue that comes in between (a quick `fg`, a parent the shell
  // continued at once) must not be lost: the program would stay stopped,
  // its shell waiting for it. The step before the stop is held open here:
  // the program's question for its own process id, once the terminal is
  // given back, takes 0.3 s under strace, and the continue comes then.
  for (const bool summing : {false, true}) {
    SCOPED_TRACE(summing ? "while summing" : "at the closing prompt");
    Shell sh(summing);
    sh.type(
        "sh -c 'echo $$ > .pid; exec env ASAN_OPTIONS=detect_leaks=0 strace -f --seccomp-bpf -qq "
        "-o /dev/null -e trace=getpid -e inject=getpid:delay_exit=300000 " +
        quoted(program()) + "'; echo $? > .exit");
    ASSERT_TRUE(sh.term->wait_for_text(summing ? kSummingEntry5 : kClosingPrompt));
    const std::string tracer = read_text(sh.dir / ".pid").substr(0, read_text(sh.dir / ".pid").find('\n'));
    std::string pid = read_text("/proc/" + tracer + "/task/" + tracer + "/children");
    pid = pid.substr(0, pid.find(' '));
    ASSERT_FALSE(pid.empty());
    // Left stopped, nothing else would end it.
    const struct Reaper {
      std::string pid;
      fs::path exit;
      ~Reaper() {
        if (!fs::exists(exit)) run_shell("kill -KILL " + pid + " 2> /dev/null");
      }
    } reaper{pid, sh.dir / ".exit"};
    ASSERT_EQ(run_shell("kill -TSTP " + pid), 0);
    const bool held = wait_until_in_call(pid, SYS_getpid);
    // Written over meanwhile, the screen shows that the program drew it
    // again when it went on.
    const std::string tty = sh.term->pane_tty();
    ASSERT_EQ(run_shell("printf '\\033[H\\033[2Jwritten over' > " + quoted(tty) + " && kill -CONT " + pid),
              0);
    ASSERT_TRUE(held) << "the program never asked for its process id on the way to its stop";
    ASSERT_TRUE(sh.term->wait_for([&](const std::vector<std::string>& rows) {
      return !rows.empty() && rows[0] == (summing ? kIntro : kFirstRowAtPrompt);
    })) << rows_text(sh.term->screen());
    // It ends as a running program does (a shell gives up the rest of its
    // line when a job dies of SIGINT, so TERM here).
    if (summing) {
      ASSERT_EQ(run_shell("kill -TERM " + pid), 0);
    } else {
      sh.term->send_keys("Enter");
    }
    ASSERT_TRUE(wait_for_file(sh.dir / ".exit"));
    EXPECT_EQ(read_text(sh.dir / ".exit"), summing ? "143\n" : "0\n");
  }
}

TEST(JobControl, KeysTheShellTookAfterAPollSawThemLeaveTheResumeHeard) {
  // Stopped just after a poll found keys typed at the shell (the program
  // was slower to stop than its parent), the program is continued once the
  // shell has read them. A read of what the poll saw would wait for the
  // next key, deaf to the wake of the resume: the screen never drawn again.
  // The preloaded library takes the keys from under the poll, as the shell
  // does.
#ifndef SUMCHECK_TAKEN_INPUT
  GTEST_SKIP() << "nothing is preloaded into a sanitized build, which brings a poll of its own";
#else
  TempDir tmp;
  const fs::path dir = tmp.path() / "dist", trigger = tmp.path() / "take";
  copy_distribution(dir);
  Tmux term(tmp.path(), terminal_command(dir, "",
                                         "TAKEN_INPUT=" + quoted(trigger.string()) +
                                             " LD_PRELOAD=" + quoted(SUMCHECK_TAKEN_INPUT)));
  ASSERT_TRUE(term.wait_for_text(kClosingPrompt));
  std::ofstream(trigger).close();
  term.send_text("x");
  for (int i = 0; i < 400 && fs::exists(trigger); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  ASSERT_FALSE(fs::exists(trigger)) << "no poll found the key";
  ASSERT_EQ(run_shell("printf '\\033[H\\033[2Jwritten over' > " + quoted(term.pane_tty())), 0);
  ASSERT_EQ(signal_program(dir, "CONT"), 0);
  EXPECT_TRUE(term.wait_for([](const std::vector<std::string>& rows) {
    return rows.size() == 25 && rows[0] == kFirstRowAtPrompt && rows[23] == kClosingPrompt;
  })) << rows_text(term.screen());
  term.send_keys("Enter");
  ASSERT_TRUE(wait_for_file(dir / ".stty-after"));
  EXPECT_EQ(read_text(dir / ".exit"), "0\n");
  EXPECT_EQ(read_text(dir / ".stty-before"), read_text(dir / ".stty-after"));
#endif
}

// A signal whose default action ends the program, sent at the closing
// prompt or while files are summed.
struct EndingSignal {
  const char* name;  // also the case's name
  int number;
  bool summing;
};

void PrintTo(const EndingSignal& s, std::ostream* os) {
  *os << s.name;
}

const EndingSignal kEndingSignals[] = {
    {"INT", SIGINT, false},
    {"TERM", SIGTERM, false},
    {"HUP", SIGHUP, false},
    {"QUIT", SIGQUIT, false},
    {"SEGV", SIGSEGV, false},
    {"ABRT", SIGABRT, false},
    {"BUS", SIGBUS, false},
    {"USR1", SIGUSR1, false},
    {"USR2", SIGUSR2, false},
    {"ALRM", SIGALRM, false},
    {"VTALRM", SIGVTALRM, false},
    {"PROF", SIGPROF, false},
    {"XCPU", SIGXCPU, false},
    {"SYS", SIGSYS, false},
    {"TRAP", SIGTRAP, false},
    {"IO", SIGIO, false},
    {"PWR", SIGPWR, false},
    {"STKFLT", SIGSTKFLT, false},
    {"RTMIN", SIGRTMIN, false},
    {"RTMIN_5", SIGRTMIN + 5, false},
    {"RTMAX", SIGRTMAX, false},
    {"USR1_WhileSumming", SIGUSR1, true},
    {"RTMAX_WhileSumming", SIGRTMAX, true},
};

class EndingSignals : public ::testing::TestWithParam<EndingSignal> {};

TEST_P(EndingSignals, GiveTheTerminalBackFirst) {
  // Keypad mode is on throughout and the cursor is hidden while files are
  // summed; after the end the terminal is as it was, the cursor shown, and
  // the status is the signal's own. SIGINT, which no shell around the
  // program reports, leaves the screen as it was, the cursor where the
  // output stood.
  const EndingSignal& s = GetParam();
  TempDir tmp;
  const fs::path dir = tmp.path() / "dist";
  copy_distribution(dir);
  if (s.summing) make_summing_slow(dir);
  Tmux term(tmp.path(), terminal_command(dir));
  ASSERT_TRUE(term.wait_for_text(s.summing ? kSummingEntry5 : kClosingPrompt));
  // Hidden while summing, shown after the prompt's "? ".
  EXPECT_TRUE(s.summing ? term.wait_for(
                              [&](const std::vector<std::string>&) { return term.cursor().ends_with(",0"); })
                        : term.wait_for_cursor("66,23,1"))
      << term.cursor();
  ASSERT_EQ(term.tmux("display-message -p '#{keypad_flag}'"), "1\n");
  ASSERT_EQ(signal_program(dir, std::to_string(s.number)), 0);
  ASSERT_TRUE(wait_for_file(dir / ".stty-after"));
  EXPECT_EQ(read_text(dir / ".exit"), std::to_string(128 + s.number) + "\n");
  EXPECT_EQ(read_text(dir / ".stty-before"), read_text(dir / ".stty-after"));
  EXPECT_EQ(term.tmux("display-message -p '#{keypad_flag},#{keypad_cursor_flag},#{cursor_flag}'"), "0,0,1\n");
  if (s.number == SIGINT && !s.summing) {
    EXPECT_EQ(term.cursor(), "66,23,1");
    EXPECT_EQ(term.screen()[21], "All files passed");
  }
}

INSTANTIATE_TEST_SUITE_P(JobControl, EndingSignals, ::testing::ValuesIn(kEndingSignals),
                         [](const ::testing::TestParamInfo<EndingSignal>& c) {
                           return std::string(c.param.name);
                         });

TEST(JobControl, ASignalIgnoredWhenTheProgramStartsStaysIgnored) {
  // As under nohup, or a shell's trap '' for a job.
  TempDir tmp;
  const fs::path dir = tmp.path() / "dist";
  copy_distribution(dir);
  Tmux term(tmp.path(), "cd " + quoted(dir.string()) + " && sh -c " +
                            quoted("trap '' HUP USR1; echo $$ > .pid; exec " + quoted(program())) +
                            "; echo $? > .exit; sleep 120");
  ASSERT_TRUE(term.wait_for_text(kClosingPrompt));
  const std::string pid = "$(cat " + quoted((dir / ".pid").string()) + ")";
  ASSERT_EQ(run_shell("kill -HUP " + pid + " && kill -USR1 " + pid), 0);  // both ignored at once
  term.send_keys("Enter");
  ASSERT_TRUE(wait_for_file(dir / ".exit"));
  EXPECT_EQ(read_text(dir / ".exit"), "0\n");
}

}  // namespace
}  // namespace sumcheck::e2e
