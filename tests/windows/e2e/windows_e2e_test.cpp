// sumcheck.exe under Wine: in a tmux pane of 80x25 (and 40 columns) as a
// Windows console shows it, and through pipes; the same rows, verdict,
// prompt and cursor as the Linux program in the same terminal.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <sys/stat.h>

#include "e2e_support.h"

namespace sumcheck::e2e {
namespace {

const std::string& kPrompt = kClosingPrompt;
const std::string kDisplay = "HIT ENTER TO DISPLAY SUMCHECKS?";
const std::string kPause = "Hit enter to continue ?";
const std::string kPrint = "Want to print these out y/n?";
const std::string kSelect = "Want all  or just the failed   A or F  ?";
const std::string kDone = "Were all done!!!";

std::string wine() {
  return quoted(SUMCHECK_WINE_RUN);
}

// The pane's command: the program under Wine in `dir` (timeout in the
// foreground, or Wine would get no keys), its exit status and the
// terminal's modes before and after kept in files there; `then` runs
// after it, before the modes after are noted.
std::string wine_command(const fs::path& dir, const std::string& args = "", const std::string& env = "",
                         const std::string& exe = program(), const std::string& then = "") {
  return "cd " + quoted(dir.string()) + " && stty -g > .stty-before; " + env + " timeout --foreground 100 " +
         wine() + " " + quoted(exe) + " " + args + "; echo $? > .exit; " + then +
         " stty -g > .stty-after; sleep 120";
}

// A Windows path of this machine's file (Wine's Z: drive).
std::string windows_path(const fs::path& p) {
  std::string s = "Z:" + p.string();
  std::replace(s.begin(), s.end(), '/', '\\');
  return s;
}

// A FIFO whose write end this process holds open: a reader of it waits for
// input that never comes, until the holder closes it.
class HeldFifo {
 public:
  explicit HeldFifo(const fs::path& path) : path_(path) {
    EXPECT_EQ(::mkfifo(path.c_str(), 0600), 0);
    fd_ = ::open(path.c_str(), O_RDWR | O_CLOEXEC);  // at once, reader or not; never inherited
    EXPECT_GE(fd_, 0);
  }
  ~HeldFifo() { close(); }
  HeldFifo(const HeldFifo&) = delete;
  HeldFifo& operator=(const HeldFifo&) = delete;
  void close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
  int fd_ = -1;
};

struct WineRun {
  TempDir tmp;
  fs::path dir = tmp.path() / "dist";
  std::unique_ptr<Tmux> term;
  WineRun(bool damaged, const std::string& args = "", const std::string& env = "", int columns = 80) {
    copy_distribution(dir);
    if (damaged) damage(dir);
    term = std::make_unique<Tmux>(tmp.path(), wine_command(dir, args, env), columns, 25);
  }
  // The pane's command made for the copy's folder.
  explicit WineRun(const std::function<std::string(const fs::path& dir)>& command) {
    copy_distribution(dir);
    term = std::make_unique<Tmux>(tmp.path(), command(dir), 80, 25);
  }
  // A copy whose entry 5 is a file of zeros of `size` bytes (sparse: it
  // takes no room), which takes long to sum.
  WineRun(std::uintmax_t size, const std::string& args, const std::string& env) {
    copy_distribution(dir);
    fs::remove(dir / "TIDECALC.EXE");
    std::ofstream(dir / "TIDECALC.EXE").close();
    fs::resize_file(dir / "TIDECALC.EXE", size);
    term = std::make_unique<Tmux>(tmp.path(), wine_command(dir, args, env), 80, 25);
  }
  std::string exit_status() {
    EXPECT_TRUE(wait_for_file(dir / ".stty-after"));
    return read_text(dir / ".exit");
  }
  void answer(const std::string& text) {
    term->send_text(text);
    term->send_keys("Enter");
  }
  // The calculation mode's two prompts before the print question.
  void through_table() {
    ASSERT_TRUE(term->wait_for_text(kDisplay));
    term->send_keys("Enter");
    ASSERT_TRUE(term->wait_for_text(kPause));
    term->send_keys("Enter");
    ASSERT_TRUE(term->wait_for_text(kPrint));
  }
};

TEST(WineTerminal, IntactCopyPasses) {
  WineRun r(false);
  ASSERT_TRUE(r.term->wait_for_text(kPrompt));
  const std::vector<std::string> rows = r.term->screen();
  ASSERT_EQ(rows.size(), 25u);
  EXPECT_EQ(rows[0], "The file:  15 station4.dat was found");
  EXPECT_EQ(rows[19], "Processing Sumchecks now");
  EXPECT_EQ(rows[20], "doing file 21  of  21  percent file done  99");
  EXPECT_EQ(rows[21], "All files passed");
  EXPECT_EQ(rows[22], "");
  EXPECT_EQ(rows[23], kPrompt);
  EXPECT_EQ(rows[24], "");
  EXPECT_TRUE(r.term->wait_for_cursor("66,23,1")) << r.term->cursor();
  r.term->send_keys("Enter");
  EXPECT_EQ(r.exit_status(), "0\n");
  EXPECT_EQ(read_text(r.dir / ".stty-before"), read_text(r.dir / ".stty-after"));
}

TEST(WineTerminal, DamagedCopyShowsTheSameRowsVerdictPromptAndCursorAsOnLinux) {
  WineRun r(true);
  ASSERT_TRUE(r.term->wait_for_text(kPrompt));
  const std::vector<std::string> rows = r.term->screen();
  ASSERT_EQ(rows.size(), 25u);
  EXPECT_EQ(std::vector<std::string>(rows.begin() + 15, rows.end()), damaged_copy_last_rows());
  EXPECT_EQ(rows[14], "Processing Sumchecks now");
  // The README's tour, captured from the Linux program, is this very screen.
  EXPECT_EQ(readme_tour_screen(), as_tour_screen(rows));
  EXPECT_TRUE(r.term->wait_for_cursor("66,23,1")) << r.term->cursor();

  r.term->send_text("typed text");
  ASSERT_TRUE(r.term->wait_for_text(kPrompt + " typed text"));
  r.term->send_keys("Enter");
  EXPECT_EQ(r.exit_status(), "0\n");
  EXPECT_EQ(read_text(r.dir / ".stty-before"), read_text(r.dir / ".stty-after"));
  // The screen stays, scrolled by the prompt's line end; the cursor shows
  // below it.
  const std::vector<std::string> after = r.term->screen();
  EXPECT_EQ(after[20], "Some files are missing, the wrong length or did not pass sumcheck");
  EXPECT_EQ(after[22], kPrompt + " typed text");
  EXPECT_EQ(after[23], "");
  EXPECT_TRUE(r.term->wait_for_cursor("0,23,1")) << r.term->cursor();
}

// Letters, the editing keys and keys the line ignores, as a console
// delivers them: the answer is what the edited line holds.
TEST(WineTerminal, KeysAtThePrompt) {
  WineRun r(false);
  ASSERT_TRUE(r.term->wait_for_text(kPrompt));
  r.term->send_text("abc");
  r.term->send_keys("BSpace");  // "ab"
  r.term->send_keys("Left");    // "a"
  for (const char* ignored : {"F1", "F10", "F11", "F12", "Up", "Down", "Right", "PPage", "NPage", "IC", "DC",
                              "Tab", "C-a", "S-F3", "C-Up"}) {
    r.term->send_keys(ignored);
  }
  r.term->tmux("send-keys -H 1b 5b 48");  // Home, as an xterm sends it
  r.term->tmux("send-keys -H 1b 5b 46");  // End
  r.term->send_text("xyz");
  ASSERT_TRUE(r.term->wait_for_text(kPrompt + " axyz"));
  r.term->send_keys("Escape");  // the whole line
  ASSERT_TRUE(r.term->wait_for([](const std::vector<std::string>& rows) { return rows[23] == kPrompt; }));
  r.term->send_text("ok");
  ASSERT_TRUE(r.term->wait_for_text(kPrompt + " ok"));
  EXPECT_TRUE(r.term->wait_for_cursor("68,23,1")) << r.term->cursor();
  r.term->send_keys("Enter");
  EXPECT_EQ(r.exit_status(), "0\n");
}

TEST(WineTerminal, FortyColumnsInANarrowWindow) {
  WineRun r(false, "", "", 60);
  ASSERT_TRUE(r.term->wait_for_text("RETURN TO DOS OR WINDOWS?"));
  const std::vector<std::string> rows = r.term->screen();
  ASSERT_EQ(rows.size(), 25u);
  // The 66-character prompt runs on over two rows of 40 columns.
  EXPECT_EQ(rows[22], "CHECK SUM PROGRAM COMPLETE HIT ENTER TO");
  EXPECT_EQ(rows[23], "RETURN TO DOS OR WINDOWS?");
  EXPECT_EQ(rows[20], "All files passed");
  for (const auto& row : rows) EXPECT_LE(row.size(), 40u) << row;
  EXPECT_TRUE(r.term->wait_for_cursor("26,23,1")) << r.term->cursor();
  r.term->send_keys("Enter");
  EXPECT_EQ(r.exit_status(), "0\n");
}

TEST(WineTerminal, CtrlCGivesTheConsoleBack) {
  WineRun r(false);
  ASSERT_TRUE(r.term->wait_for_text(kPrompt));
  r.term->send_keys("C-c");
  ASSERT_TRUE(wait_for_file(r.dir / ".stty-after"));
  EXPECT_EQ(read_text(r.dir / ".stty-before"), read_text(r.dir / ".stty-after"));
  EXPECT_EQ(r.term->screen()[21], "All files passed");                  // the screen as it was
  EXPECT_TRUE(r.term->wait_for_cursor("66,23,1")) << r.term->cursor();  // shown, where the output stood
}

// True while entry 5 is summed: its progress line is the last row written.
bool summing_entry_5(const std::vector<std::string>& rows) {
  for (auto r = rows.rbegin(); r != rows.rend(); ++r) {
    if (!r->empty()) return r->starts_with("doing file 5  of  21");
  }
  return false;
}

// Keys typed while files are summed are seen then, not only at the next
// question, in Wine's console as in Windows' own.
TEST(WineKeysWhileSumming, CapitalSStopsTheCalculationMode) {
  WineRun r(std::uintmax_t{1} << 38, SUMCHECK_ACCESS_WORD, "SUMCHECK_EXIT_STATUS=verdict");  // 256 GiB
  ASSERT_TRUE(r.term->wait_for_text("doing file 5  of  21"));
  r.term->send_text("s");  // lower case: nothing happens
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_FALSE(fs::exists(r.dir / ".exit"));
  r.term->send_text("S");
  ASSERT_TRUE(wait_for_file(r.dir / ".stty-after"));
  EXPECT_EQ(read_text(r.dir / ".exit"), "1\n");  // not every entry was judged
  EXPECT_EQ(read_text(r.dir / ".stty-before"), read_text(r.dir / ".stty-after"));
  EXPECT_TRUE(summing_entry_5(r.term->screen()));  // the screen as the stop left it
}

TEST(WineKeysWhileSumming, KeysTypedAheadInAVerificationRunLeaveTheClosingQuestionWaiting) {
  WineRun r(std::uintmax_t{1} << 31, "", "");  // 2 GiB: a few seconds
  ASSERT_TRUE(r.term->wait_for_text("doing file 5  of  21"));
  r.term->send_text("abc");
  r.term->send_keys("Enter");
  ASSERT_TRUE(summing_entry_5(r.term->screen())) << "entry 5 was summed before the keys came: make it larger";
  // The keys were taken while the file was summed, and dropped: the
  // question gets only what is typed at it.
  ASSERT_TRUE(r.term->wait_for_text(kPrompt));
  r.term->send_text("ok");
  ASSERT_TRUE(r.term->wait_for([](const std::vector<std::string>& rows) {
    return rows[23] == kPrompt + " ok";
  })) << r.term->screen()[23];
  EXPECT_FALSE(fs::exists(r.dir / ".exit"));
  r.term->send_keys("Enter");
  EXPECT_EQ(r.exit_status(), "0\n");
}

// Ctrl-C ends the program as Windows ends an interrupted one, with
// STATUS_CONTROL_C_EXIT (0xC000013A; a shell here sees its low byte, 58),
// whatever SUMCHECK_EXIT_STATUS asks and wherever the program stands.
TEST(WineTerminal, CtrlCEndsWithTheStatusOfAnInterruptedProgram) {
  const struct {
    const char* where;
    std::uintmax_t entry_5_size;  // 0: the distribution's own file
    const char* env;
    const char* shown;
  } cases[] = {
      {"at the closing question", 0, "SUMCHECK_EXIT_STATUS=verdict", "All files passed"},
      {"while a file is summed", std::uintmax_t{1} << 38, "SUMCHECK_EXIT_STATUS=verdict",
       "doing file 5  of  21"},
      {"without the setting", std::uintmax_t{1} << 38, "", "doing file 5  of  21"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.where + std::string(" ") + c.env);
    std::unique_ptr<WineRun> r = c.entry_5_size == 0 ? std::make_unique<WineRun>(false, "", c.env)
                                                     : std::make_unique<WineRun>(c.entry_5_size, "", c.env);
    ASSERT_TRUE(r->term->wait_for_text(c.shown));
    r->term->send_keys("C-c");
    EXPECT_EQ(r->exit_status(), "58\n");
    EXPECT_EQ(read_text(r->dir / ".stty-before"), read_text(r->dir / ".stty-after"));
  }
}

// With standard input and output both redirected no standard handle is the
// console, yet Ctrl-C typed in it reaches the program (as in `sumcheck <
// NUL > report.txt`), and ends it as an interrupted program.
TEST(WineTerminal, CtrlCWithInputAndOutputRedirectedEndsAsAnInterruptedProgram) {
  TempDir tmp;
  const fs::path dir = tmp.path() / "dist";
  copy_distribution(dir);
  // An input that never ends keeps the program at its closing question.
  const HeldFifo input(tmp.path() / "answers");
  const fs::path out = tmp.path() / "out.txt";
  const Tmux term(tmp.path(), "cd " + quoted(dir.string()) + " && timeout --foreground 100 " + wine() + " " +
                                  quoted(program()) + " < " + quoted(input.path().string()) + " > " +
                                  quoted(out.string()) + "; echo $? > .exit; sleep 120");
  ASSERT_TRUE(wait_for_text_in(out, "All files passed", std::chrono::seconds(30))) << read_text(out);
  term.send_keys("C-c");
  ASSERT_TRUE(wait_for_file(dir / ".exit"));
  EXPECT_EQ(read_text(dir / ".exit"), "58\n");
}

// The report's rows as the maintainer's tool computes them.
std::vector<std::string> manifest_rows(const fs::path& scratch) {
  const fs::path out = scratch / "rows";
  EXPECT_EQ(run_shell(wine() + " " + quoted(SUMCHECK_MANIFEST_TOOL) + " " +
                      quoted(windows_path(fs::path(SUMCHECK_SOURCE_DIR) / "distribution")) + " > " +
                      quoted(out.string())),
            0);
  std::vector<std::string> rows;
  std::stringstream in(read_text(out));
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::vector<std::string> f;
    std::string cell;
    bool quote = false;
    for (char c : line) {
      if (c == '"') quote = !quote;
      if (!quote && (c == ',' || c == '{' || c == '}' || c == ' ')) {
        if (!cell.empty()) f.push_back(cell);
        cell.clear();
      } else if (c != '"') {
        cell += c;
      }
    }
    if (f.size() != 7) continue;  // name, three sums, length, check mode, digest
    rows.push_back(" " + std::to_string(rows.size() + 1) + " " + f[0] + " " + f[1] + "  " + f[2] + "  " +
                   f[3] + "  " + f[4]);
  }
  return rows;
}

TEST(WineCalculation, ReportToAFileByteForByteWithEditedAnswers) {
  TempDir scratch;
  const std::vector<std::string> rows = manifest_rows(scratch.path());
  ASSERT_EQ(rows.size(), 21u);
  const fs::path report = scratch.path() / "sums.prn";
  WineRun r(false, SUMCHECK_ACCESS_WORD, "SUMCHECK_PRINTER=" + quoted(windows_path(report)));
  r.through_table();
  r.term->send_text("x");
  r.term->send_keys("BSpace");
  r.term->send_keys("F5");
  r.answer("y");
  ASSERT_TRUE(r.term->wait_for_text(kSelect));
  r.answer("a");
  ASSERT_TRUE(r.term->wait_for_text(kDone));
  EXPECT_EQ(r.exit_status(), "0\n");
  std::string expected;
  for (const auto& row : rows) expected += row + " Good\r\n";
  EXPECT_EQ(read_text(report), expected);
}

// Windows text: each "\n" of `text` as CR LF.
std::string crlf(const std::string& text) {
  std::string out;
  for (const char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

// Every line of `text` ends in CR LF: no LF alone, no CR alone.
bool only_crlf_line_ends(const std::string& text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) return false;
    if (text[i] == '\r' && (i + 1 == text.size() || text[i + 1] != '\n')) return false;
  }
  return true;
}

TEST(WinePipe, PlainRowsOnceEachInWindowsTextAndScriptedAnswers) {
  TempDir tmp;
  const fs::path dir = tmp.path() / "dist";
  copy_distribution(dir);
  damage(dir);
  const fs::path out = tmp.path() / "out.txt";
  ASSERT_EQ(run_shell("cd " + quoted(dir.string()) + " && " + wine() + " " + quoted(program()) +
                      " < /dev/null > " + quoted(out.string())),
            0);
  const std::string text = read_text(out);
  EXPECT_EQ(text.find('\x1b'), std::string::npos);
  EXPECT_TRUE(only_crlf_line_ends(text)) << text;
  const std::string tail = crlf(damaged_copy_pipe_tail());
  ASSERT_GE(text.size(), tail.size());
  EXPECT_EQ(text.substr(text.size() - tail.size()), tail);
  EXPECT_EQ(text.substr(0, 63), "This program will check your files to make sure they are OK\r\n\r\n");

  // Answers from a script reach the questions: none is taken while files
  // are summed.
  const fs::path report = tmp.path() / "report.prn";
  ASSERT_EQ(run_shell("cd " + quoted(dir.string()) + " && printf '\\n\\ny\\nF\\n' | SUMCHECK_PRINTER=" +
                      quoted(windows_path(report)) + " " + wine() + " " + quoted(program()) + " " +
                      SUMCHECK_ACCESS_WORD + " > " + quoted(out.string())),
            0);
  const std::string report_text = read_text(report);
  EXPECT_EQ(std::count(report_text.begin(), report_text.end(), '\n'), 4) << report_text;
  EXPECT_TRUE(read_text(out).ends_with("Were all done!!!\r\n")) << read_text(out);
}

TEST(WinePipe, RowsArriveAsTheyAreDoneAndAFatalErrorEndsWithCrLf) {
  // Entry 5 a file of zeros so large that it is summed for minutes: its
  // announcement reaches the file while it is summed; cut short then, it
  // is error 5, the report's row (open when the program ends) closed by
  // CR LF like every other.
  TempDir tmp;
  const fs::path dir = tmp.path() / "dist";
  copy_distribution(dir);
  fs::remove(dir / "TIDECALC.EXE");
  std::ofstream(dir / "TIDECALC.EXE").close();
  fs::resize_file(dir / "TIDECALC.EXE", std::uintmax_t{1} << 38);
  const fs::path out = tmp.path() / "out.txt";
  int status = -1;
  std::thread run([&] {
    status = run_shell("cd " + quoted(dir.string()) + " && timeout 100 " + wine() + " " + quoted(program()) +
                       " < /dev/null > " + quoted(out.string()));
  });
  const std::string so_far = "The file:  5 TIDECALC.EXE was found \r\nProcessing Sumchecks now\r\n";
  bool arrived = false;
  for (int i = 0; i < 3000 && !arrived; ++i) {
    arrived = read_text(out).find(so_far) != std::string::npos;
    if (!arrived) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  fs::resize_file(dir / "TIDECALC.EXE", std::uintmax_t{1} << 20);
  run.join();
  ASSERT_TRUE(arrived) << "entry 5's rows did not arrive while it was summed: " << read_text(out);
  EXPECT_EQ(status, 0);
  const std::string text = read_text(out);
  EXPECT_TRUE(only_crlf_line_ends(text)) << text;
  EXPECT_TRUE(text.ends_with("Error 5  at pgm-ctr: 340 \r\n")) << text;
}

// cmd's `set NAME=value && ...` keeps the blank before "&&" in the value,
// and a user may well write the word with a capital.
TEST(WinePipe, TheVerdictSettingAsCmdSetsIt) {
  TempDir tmp;
  const fs::path dir = tmp.path() / "dist";
  copy_distribution(dir);
  damage(dir);
  for (const char* set : {"set SUMCHECK_EXIT_STATUS=verdict", "set SUMCHECK_EXIT_STATUS=Verdict"}) {
    SCOPED_TRACE(set);
    EXPECT_EQ(run_shell("cd " + quoted(dir.string()) + " && " + wine() + " cmd /c " +
                        quoted(std::string(set) + " && " + windows_path(program()) + " < NUL > NUL")),
              1);
  }
}

// --help tells what holds on Windows: no terminal type, no man page.
TEST(WinePipe, HelpSaysWhatHoldsOnWindows) {
  TempDir tmp;
  const fs::path out = tmp.path() / "help.txt";
  ASSERT_EQ(run_shell(wine() + " " + quoted(program()) + " --help > " + quoted(out.string())), 0);
  const std::string help = read_text(out);
  EXPECT_TRUE(help.starts_with("Usage: sumcheck\r\n")) << help;
  EXPECT_TRUE(only_crlf_line_ends(help)) << help;
  for (const char* said :
       {"SUMCHECK_EXIT_STATUS=verdict", "SUMCHECK_PRINTER", "set SUMCHECK_EXIT_STATUS=verdict",
        "$env:SUMCHECK_EXIT_STATUS = \"verdict\"", "The manual: SUMCHECK.TXT"}) {
    EXPECT_NE(help.find(said), std::string::npos) << said;
  }
  for (const char* unsaid : {"TERM ", "man sumcheck", SUMCHECK_ACCESS_WORD}) {
    EXPECT_EQ(help.find(unsaid), std::string::npos) << unsaid;
  }
  // Windows' own way to ask answers the same, from cmd as well.
  const fs::path asked = tmp.path() / "asked.txt";
  ASSERT_EQ(run_shell(wine() + " " + quoted(program()) + " /? > " + quoted(asked.string())), 0);
  EXPECT_EQ(read_text(asked), help);
  ASSERT_EQ(run_shell(wine() + " cmd /c " + quoted(windows_path(program()) + " /?") + " > " +
                      quoted(asked.string())),
            0);
  EXPECT_EQ(read_text(asked), help);
}

// An answers file as Windows' tools write it: PowerShell 5.1's
// `"y" > answers.txt` gives UTF-16 LE with its byte order mark, other
// editors UTF-16 BE or UTF-8 with a mark. Its answers are read as text.
TEST(WinePipe, AnAnswersFileWithAByteOrderMarkIsReadAsText) {
  TempDir tmp;
  const fs::path dir = tmp.path() / "dist";
  copy_distribution(dir);
  damage(dir);
  const std::string answers = "\r\n\r\ny\r\nF\r\n";
  const auto utf16 = [&](bool little_endian) {
    std::string text = little_endian ? "\xFF\xFE" : "\xFE\xFF";
    for (const char c : answers) {
      text += little_endian ? std::string{c, '\0'} : std::string{'\0', c};
    }
    return text;
  };
  const struct {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"UTF-16 LE", utf16(true)},
      {"UTF-16 BE", utf16(false)},
      {"UTF-8 with its mark", "\xEF\xBB\xBF" + answers},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path file = tmp.path() / "answers.txt";
    std::ofstream(file, std::ios::binary | std::ios::trunc) << c.bytes;
    const fs::path report = tmp.path() / "report.prn";
    fs::remove(report);
    const fs::path out = tmp.path() / "out.txt";
    ASSERT_EQ(run_shell("cd " + quoted(dir.string()) + " && SUMCHECK_PRINTER=" +
                        quoted(windows_path(report)) + " " + wine() + " " + quoted(program()) + " " +
                        SUMCHECK_ACCESS_WORD + " < " + quoted(file.string()) + " > " + quoted(out.string())),
              0);
    // The failed rows only: the four files of the damaged copy.
    const std::string report_text = read_text(report);
    EXPECT_EQ(std::count(report_text.begin(), report_text.end(), '\n'), 4) << report_text;
    EXPECT_TRUE(read_text(out).ends_with("Were all done!!!\r\n")) << read_text(out);
  }
}

// A file of the copy that another program holds and lets no one read is
// there, not missing: reading it was refused, error 75 at its presence
// test, as for a file no handle was free for.
TEST(WinePipe, AFileHeldByAnotherProgramWithoutSharingIsError75NotMissing) {
  for (const char* hold : {"exclusive", "no-read-sharing"}) {
    SCOPED_TRACE(hold);
    TempDir tmp;
    const fs::path dir = tmp.path() / "dist";
    copy_distribution(dir);
    HeldFifo holding(tmp.path() / "holding");
    const fs::path held = tmp.path() / "held.txt";
    ASSERT_EQ(run_shell(wine() + " " + quoted(SUMCHECK_HOLD_FILE) + " " +
                        quoted(windows_path(dir / "STATION2.DAT")) + " " + hold + " < " +
                        quoted(holding.path().string()) + " > " + quoted(held.string()) + " 2>&1 &"),
              0);
    ASSERT_TRUE(wait_for_text_in(held, "held", std::chrono::seconds(30))) << read_text(held);
    const fs::path out = tmp.path() / "out.txt";
    EXPECT_EQ(run_shell("cd " + quoted(dir.string()) + " && SUMCHECK_EXIT_STATUS=verdict " + wine() + " " +
                        quoted(program()) + " < /dev/null > " + quoted(out.string())),
              2);
    const std::string text = read_text(out);
    EXPECT_NE(text.find("Error 75  at pgm-ctr: 310"), std::string::npos) << text;
    EXPECT_EQ(text.find("does not exist!"), std::string::npos) << text;
    // Let go, the copy passes.
    holding.close();
    EXPECT_EQ(run_shell("cd " + quoted(dir.string()) +
                        " && for i in $(seq 100); do SUMCHECK_EXIT_STATUS=verdict " + wine() + " " +
                        quoted(program()) + " < /dev/null > /dev/null && exit 0; sleep 0.1; done; exit 1"),
              0);
  }
}

TEST(WinePipe, OutputThatCouldNotBeWrittenIsAFatalEndWhenTheVerdictIsAsked) {
  TempDir tmp;
  const fs::path dir = tmp.path() / "dist";
  copy_distribution(dir);
  const std::string err = quoted((tmp.path() / "err.txt").string());
  for (const char* out : {"> /dev/full", ">&-"}) {
    SCOPED_TRACE(out);
    const auto run = [&](const std::string& setting) {
      return run_shell("cd " + quoted(dir.string()) + " && " + setting + " " + wine() + " " +
                       quoted(program()) + " < /dev/null " + out + " 2> " + err);
    };
    EXPECT_EQ(run("SUMCHECK_EXIT_STATUS=verdict"), 2);
    EXPECT_TRUE(read_text(tmp.path() / "err.txt").starts_with("sumcheck: write error: "))
        << read_text(tmp.path() / "err.txt");
    EXPECT_EQ(run(""), 0);
    EXPECT_EQ(read_text(tmp.path() / "err.txt"), "");
  }
}

// Printers that the whole prefix sees: these tests take turns.
class WinePrinters : public ::testing::Test {
 protected:
  void TearDown() override {
    for (const std::string& name : added_) tool("delete " + quoted(name));
    std::error_code ec;
    fs::remove(lpt1_, ec);
  }
  int tool(const std::string& args) {
    return run_shell(wine() + " " + quoted(SUMCHECK_TEST_PRINTERS) + " " + args + " > /dev/null 2>&1");
  }
  void add(const std::string& name, const fs::path& port) {
    ASSERT_EQ(tool("add " + quoted(name) + " " + quoted(port.string())), 0);
    added_.push_back(name);
  }
  // Runs the calculation mode to the report and selects all rows.
  std::vector<std::string> print_all(WineRun& r) {
    r.through_table();
    r.answer("y");
    EXPECT_TRUE(r.term->wait_for_text(kSelect));
    r.answer("A");
    EXPECT_TRUE(wait_for_file(r.dir / ".stty-after"));
    return r.term->screen();
  }
  std::vector<std::string> added_;
  fs::path lpt1_ = fs::path(SUMCHECK_WINE_PREFIX) / "dosdevices" / "lpt1";
};

TEST_F(WinePrinters, ASpoolerPrinterByNameGetsTheReportAsOneRawJob) {
  TempDir spool;
  const fs::path port = spool.path() / "queue.out";
  add("sumcheck e2e queue", port);
  WineRun r(true, SUMCHECK_ACCESS_WORD, "SUMCHECK_PRINTER=" + quoted("sumcheck e2e queue"));
  const std::vector<std::string> screen = print_all(r);
  EXPECT_NE(std::find(screen.begin(), screen.end(), kDone), screen.end());
  EXPECT_EQ(r.exit_status(), "0\n");
  const std::string job = read_text(port);
  EXPECT_EQ(std::count(job.begin(), job.end(), '\n'), 21) << job;
  EXPECT_TRUE(job.starts_with(" 1 README.TXT ")) << job;
  EXPECT_NE(job.find(" 2 INSTALL.TXT 0  0  0  0 Bad\r\n"), std::string::npos) << job;
}

TEST_F(WinePrinters, APrinterNamedAfterItsDriverAndADevicePathAreNoFiles) {
  TempDir spool;
  const fs::path port = spool.path() / "laser.out";
  const std::string laser = "Lab Laser PCL 6 (v7.0.1)";
  add(laser, port);
  {
    SCOPED_TRACE(laser);
    WineRun r(true, SUMCHECK_ACCESS_WORD, "SUMCHECK_PRINTER=" + quoted(laser));
    const std::vector<std::string> screen = print_all(r);
    EXPECT_NE(std::find(screen.begin(), screen.end(), kDone), screen.end());
    const std::string job = read_text(port);
    EXPECT_EQ(std::count(job.begin(), job.end(), '\n'), 21) << job;
    EXPECT_FALSE(fs::exists(r.dir / laser));
  }
  {
    SCOPED_TRACE("a device path");
    WineRun r(false, SUMCHECK_ACCESS_WORD, "SUMCHECK_PRINTER=" + quoted("\\\\.\\NUL"));
    const std::vector<std::string> screen = print_all(r);
    EXPECT_NE(std::find(screen.begin(), screen.end(), kDone), screen.end());
  }
}

TEST_F(WinePrinters, UnsetTheDefaultPrinterOfTheSpoolerWhenThereIsNoLpt1) {
  TempDir spool;
  const fs::path port = spool.path() / "default.out";
  add("sumcheck e2e default", port);
  ASSERT_EQ(tool("default " + quoted("sumcheck e2e default")), 0);
  WineRun r(false, SUMCHECK_ACCESS_WORD);
  print_all(r);
  EXPECT_EQ(r.exit_status(), "0\n");
  const std::string job = read_text(port);
  EXPECT_EQ(std::count(job.begin(), job.end(), '\n'), 21) << job;
}

TEST_F(WinePrinters, NoPrinterAtAllAndAnLpt1OutOfPaper) {
  {
    SCOPED_TRACE("no LPT1 and no printer of the spooler");
    WineRun r(false, SUMCHECK_ACCESS_WORD);
    const std::vector<std::string> screen = print_all(r);
    EXPECT_NE(std::find(screen.begin(), screen.end(), "Error 24  at pgm-ctr: 520"), screen.end());
    EXPECT_EQ(r.exit_status(), "0\n");
  }
  {
    SCOPED_TRACE("LPT1 a device that is full");
    fs::create_symlink("/dev/full", lpt1_);
    WineRun r(false, SUMCHECK_ACCESS_WORD, "SUMCHECK_PRINTER=LPT1");
    const std::vector<std::string> screen = print_all(r);
    EXPECT_NE(std::find(screen.begin(), screen.end(), "Error 27  at pgm-ctr: 520"), screen.end());
    EXPECT_EQ(r.exit_status(), "0\n");
  }
}

// A printer whose port never takes the data (a pipe nobody reads: the
// spooler waits in EndDocPrinter for as long as it takes) is given up at
// the answer limit: error 24 for the finished report, and the program
// ends; Ctrl-C meanwhile ends it as an interrupted program. Keys typed
// during the wait are taken and dropped, none left for the shell. (Wine's
// spooler deletes no job, so the deletion of the job given up is held by
// the unit tests of the spooler's worker.)
TEST_F(WinePrinters, APortThatNeverTakesTheDataIsGivenUpAtTheAnswerLimit) {
  TempDir spool;
  const fs::path port = spool.path() / "nobody-reads";
  ASSERT_EQ(::mkfifo(port.c_str(), 0600), 0);
  add("sumcheck e2e blocked", port);
  // After the program, what the shell would read: a line typed during the
  // wait, were it left in the terminal.
  const std::function<std::string(const fs::path&)> command = [](const fs::path& dir) {
    return wine_command(dir, SUMCHECK_ACCESS_WORD, "SUMCHECK_PRINTER=" + quoted("sumcheck e2e blocked"),
                        short_limits_program(),
                        "timeout --foreground 2 dd bs=1 count=64 of=.left 2> /dev/null;");
  };
  const struct {
    const char* what;
    const char* key;  // sent during the wait, after the typed line; none: nothing
    std::string shown;
    const char* exit_status;
  } cases[] = {
      {"the answer limit", nullptr, "Error 24  at pgm-ctr: 530", "0\n"},
      {"Ctrl-C during the wait", "C-c", kSelect, "58\n"},  // the screen as it stood
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    WineRun r(command);
    r.through_table();
    r.answer("y");
    ASSERT_TRUE(r.term->wait_for_text(kSelect));
    r.answer("A");
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    r.answer("typed meanwhile");
    if (c.key != nullptr) r.term->send_keys(c.key);
    EXPECT_FALSE(fs::exists(r.dir / ".exit")) << "the program ended before the keys came";
    ASSERT_TRUE(r.term->wait_for_text(c.shown));
    EXPECT_EQ(r.exit_status(), c.exit_status);
    EXPECT_EQ(read_text(r.dir / ".left"), "");
    EXPECT_EQ(read_text(r.dir / ".stty-before"), read_text(r.dir / ".stty-after"));
    const std::vector<std::string> screen = r.term->screen();
    EXPECT_EQ(std::find(screen.begin(), screen.end(), kDone), screen.end());
  }
}

}  // namespace
}  // namespace sumcheck::e2e
