// The calculation mode of the built program in a real 80x25 terminal:
// the table, its pause, the printed report into a file, printer failures
// and the stop key.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "e2e_support.h"

namespace sumcheck::e2e {
namespace {

const std::string kAccess = SUMCHECK_ACCESS_WORD;  // as the build was configured

// The built-in manifest as the maintainer's tool prints it, as table rows.
std::vector<std::string> manifest_rows_marked_good() {
  TempDir tmp;
  const fs::path out = tmp.path() / "rows";
  EXPECT_EQ(run_shell(quoted(SUMCHECK_MANIFEST_TOOL) + " " + quoted(SUMCHECK_SOURCE_DIR "/distribution") +
                      " > " + quoted(out.string())),
            0);
  std::vector<std::string> rows;
  std::stringstream in(read_text(out));
  const std::regex row(R"re(\s*\{"([^"]+)", (\d+), (\d+), (\d+), (\d+), \d, "[0-9a-f]{32}"\},)re");
  for (std::string line; std::getline(in, line);) {
    std::smatch m;
    if (!std::regex_match(line, m, row)) continue;
    std::ostringstream r;
    r << ' ' << rows.size() + 1 << ' ' << m[1] << ' ' << m[2] << "  " << m[3] << "  " << m[4] << "  " << m[5]
      << " Good";
    rows.push_back(r.str());
  }
  return rows;
}

// The rows just above the row that ends with `prompt`.
std::vector<std::string> rows_above(const std::vector<std::string>& screen, const std::string& prompt,
                                    std::size_t count) {
  for (std::size_t i = 0; i < screen.size(); ++i) {
    if (screen[i].rfind(prompt, 0) == 0 && i >= count) {
      return std::vector<std::string>(screen.begin() + static_cast<long>(i - count),
                                      screen.begin() + static_cast<long>(i));
    }
  }
  return {};
}

struct CalcSession {
  TempDir tmp;
  fs::path dir = tmp.path() / "dist";
  fs::path printer = tmp.path() / "printer.prn";
  std::unique_ptr<Tmux> term;

  // `slow`: entry 5 a file that takes minutes to sum.
  explicit CalcSession(bool damaged, const std::string& printer_path = "", int rows = 25, bool slow = false) {
    copy_distribution(dir);
    if (damaged) damage(dir);
    if (slow) make_summing_slow(dir);
    const std::string p = printer_path.empty() ? printer.string() : printer_path;
    term = std::make_unique<Tmux>(tmp.path(), terminal_command(dir, kAccess, "SUMCHECK_PRINTER=" + quoted(p)),
                                  80, rows);
  }
  // Answers the table's two prompts; returns rows 1-14 and 15-21 as shown.
  std::vector<std::string> through_table() {
    EXPECT_TRUE(term->wait_for_text(kDisplay));
    term->send_keys("Enter");
    EXPECT_TRUE(term->wait_for_text(kPause));
    std::vector<std::string> rows = rows_above(term->screen(), kPause, 14);
    term->send_keys("Enter");
    EXPECT_TRUE(term->wait_for_text(kPrint));
    const std::vector<std::string> rest = rows_above(term->screen(), kPrint, 8);
    EXPECT_EQ(rest.size(), 8u);
    if (rest.size() == 8) {
      EXPECT_EQ(rest.back(), "DONE!");
      rows.insert(rows.end(), rest.begin(), rest.end() - 1);
    }
    return rows;
  }
  void answer(const std::string& text) {
    term->send_text(text);
    term->send_keys("Enter");
  }
  std::string exit_status() {
    EXPECT_TRUE(wait_for_file(dir / ".stty-after"));
    return read_text(dir / ".exit");
  }
};

TEST(MaintainerTool, RowsForTheDistributionAreTheBuiltInManifest) {
  // What `make manifest DIR=distribution` prints is, to the byte, the table
  // the program is built with.
  TempDir tmp;
  const fs::path out = tmp.path() / "rows";
  ASSERT_EQ(run_shell(quoted(SUMCHECK_MANIFEST_TOOL) + " " + quoted(SUMCHECK_SOURCE_DIR "/distribution") +
                      " > " + quoted(out.string())),
            0);
  const std::string source = read_text(fs::path(SUMCHECK_SOURCE_DIR) / "src/manifest/manifest.cpp");
  const std::string begin = "// @manifest-rows-begin\n", end = "    // @manifest-rows-end";
  const auto from = source.find(begin), to = source.find(end);
  ASSERT_TRUE(from != std::string::npos && to != std::string::npos);
  EXPECT_EQ(read_text(out), source.substr(from + begin.size(), to - from - begin.size()));
  const std::string rows = read_text(out);
  EXPECT_EQ(std::count(rows.begin(), rows.end(), '\n'), 21);
}

TEST(CalculationModeRun, AllRowsGoodWithTheManifestValuesAndOnePause) {
  CalcSession s(false);
  const std::vector<std::string> rows = s.through_table();
  EXPECT_EQ(rows, manifest_rows_marked_good());
  s.answer("y");
  ASSERT_TRUE(s.term->wait_for_text(kSelect));
  s.answer("F");
  ASSERT_TRUE(s.term->wait_for_text(kDone));
  EXPECT_EQ(s.exit_status(), "0\n");
  EXPECT_FALSE(fs::exists(s.printer));  // nothing was to be printed: never opened
  EXPECT_EQ(read_text(s.dir / ".stty-before"), read_text(s.dir / ".stty-after"));
}

TEST(CalculationModeRun, ReportGoesToTheNamedFileByteForByteAsTheTable) {
  for (const std::string selection : {"a", "f"}) {
    SCOPED_TRACE(selection);
    CalcSession s(true);
    const std::vector<std::string> rows = s.through_table();
    ASSERT_EQ(rows.size(), 21u);
    s.answer("y");
    ASSERT_TRUE(s.term->wait_for_text(kSelect));
    s.answer("all");  // not an accepted answer: asked again
    ASSERT_TRUE(s.term->wait_for([](const std::vector<std::string>& screen) {
      int asked = 0;
      for (const auto& r : screen) asked += r.rfind(kSelect, 0) == 0;
      return asked == 2;
    }));
    s.answer(selection);
    ASSERT_TRUE(s.term->wait_for_text(kDone));
    EXPECT_EQ(s.exit_status(), "0\n");
    std::string expected;
    for (const auto& r : rows) {
      if (selection == "a" || r.ends_with(" Bad")) expected += r + "\r\n";
    }
    EXPECT_EQ(read_text(s.printer), expected);
    if (selection == "f") {
      EXPECT_EQ(std::count(expected.begin(), expected.end(), '\n'), 4);
    }
  }
}

TEST(CalculationModeRun, PrinterFailuresEndWithTheFatalErrorReport) {
  const struct {
    const char* printer;
    const char* report;
  } cases[] = {
      {"/dev/full", "Error 27  at pgm-ctr: 520"},
      {"/nonexistent-folder/printer", "Error 24  at pgm-ctr: 520"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.printer);
    CalcSession s(false, c.printer);
    s.through_table();
    s.answer("Y");
    ASSERT_TRUE(s.term->wait_for_text(kSelect));
    s.answer("A");
    ASSERT_TRUE(s.term->wait_for_text(c.report));
    EXPECT_EQ(s.exit_status(), "0\n");
    for (const auto& r : s.term->screen()) EXPECT_EQ(r.find(kDone), std::string::npos);
  }
}

TEST(CalculationModeRun, CapitalSStopsTheSummingAtOnce) {
  // Exit status 0 as always; 1 when a script asked for the verdict, as not
  // every file was judged.
  for (const auto& [setting, status] :
       {std::pair{"", "0\n"}, std::pair{"SUMCHECK_EXIT_STATUS=verdict", "1\n"}}) {
    SCOPED_TRACE(setting);
    TempDir tmp;
    const fs::path dir = tmp.path() / "dist";
    copy_distribution(dir);
    make_summing_slow(dir);
    Tmux term(tmp.path(), terminal_command(dir, kAccess, setting));
    ASSERT_TRUE(term.wait_for_text(kSummingEntry5));
    term.send_text("s");  // lower case: nothing happens
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_FALSE(fs::exists(dir / ".exit"));
    term.send_text("S");
    ASSERT_TRUE(wait_for_file(dir / ".stty-after", std::chrono::seconds(5)));
    EXPECT_EQ(read_text(dir / ".exit"), status);
    EXPECT_EQ(read_text(dir / ".stty-before"), read_text(dir / ".stty-after"));
    const std::string cursor = term.cursor();
    EXPECT_EQ(cursor.substr(cursor.size() - 2), ",1");
  }
}

// The row that begins with `text`, or -1.
int row_of(const std::vector<std::string>& screen, const std::string& text) {
  for (std::size_t i = 0; i < screen.size(); ++i) {
    if (screen[i].rfind(text, 0) == 0) return static_cast<int>(i);
  }
  return -1;
}

TEST(CalculationModeRun, EveryEndLeavesTheCursorAtColumnOneBelowTheLastRowWritten) {
  // Where the shell's prompt will begin: never in the middle of a row, and
  // the screen as the program left it (but for the scroll that a row below
  // the terminal's last one takes).
  const struct {
    const char* what;
    int rows;
    bool stop_key;     // else a printer out of paper after the table
    const char* last;  // the last row written begins so
    int last_row;      // where it stands at the end (-1: wherever it was)
  } cases[] = {
      {"the stop key while summing", 25, true, "doing file 5  of  21  percent file done", -1},
      {"a fatal error on row 24 of 25", 25, false, "Error 27  at pgm-ctr: 520", 23},
      {"a fatal error on the last row of 24, which scrolls by one", 24, false, "Error 27  at pgm-ctr: 520",
       22},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    CalcSession s(false, "/dev/full", c.rows, c.stop_key);
    int row = c.last_row;
    if (c.stop_key) {
      ASSERT_TRUE(s.term->wait_for_text(kSummingEntry5));
      row = row_of(s.term->screen(), kSummingEntry5);
      s.term->send_text("S");
    } else {
      s.through_table();
      s.answer("y");
      ASSERT_TRUE(s.term->wait_for_text(kSelect));
      s.answer("A");
    }
    EXPECT_EQ(s.exit_status(), "0\n");
    const std::vector<std::string> screen = s.term->screen();
    ASSERT_GE(row, 0);
    EXPECT_EQ(row_of(screen, c.last), row) << screen[static_cast<std::size_t>(row)];
    EXPECT_TRUE(s.term->wait_for_cursor("0," + std::to_string(row + 1) + ",1")) << s.term->cursor();
  }
}

TEST(VerificationRunKeys, CapitalSDoesNotStopTheVerificationRun) {
  TempDir tmp;
  const fs::path dir = tmp.path() / "dist";
  copy_distribution(dir);
  make_summing_slow(dir);
  Tmux term(tmp.path(), terminal_command(dir));
  ASSERT_TRUE(term.wait_for_text(kSummingEntry5));
  term.send_text("S");
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  EXPECT_FALSE(fs::exists(dir / ".exit"));
  ASSERT_EQ(signal_program(dir, "INT"), 0);
  ASSERT_TRUE(wait_for_file(dir / ".stty-after", std::chrono::seconds(5)));
}

}  // namespace
}  // namespace sumcheck::e2e
