/*
 * Runs the calculation mode over files in memory with all answers typed ahead, then compares the
 * screen at each question, the running transcript, the marks and the bytes sent to the printer.
 * Each test builds a new CalcRig, alters its files or printer, and then calls run once. Recorder
 * keeps the screens as they were when the program waited, because later output moves them on.
 */
#include "calc/calculation_mode.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "testing/memory_devices.h"
#include "verify/console_sum_reporter.h"

namespace sumcheck {
namespace {

// The screen's rows as each question is asked, and everything written, as
// a pipe would show it.
class Recorder : public Display {
 public:
  // The log is taken on each update, before the early return, so the transcript also holds text
  // written between questions. The screen is copied only when a wait begins right behind a
  // question mark and a blank.
  void update(TextScreen& screen, Moment moment) override {
    transcript += screen.take_line_log();
    const std::string_view row = screen.row_text(screen.row());
    const auto column = static_cast<std::size_t>(screen.column());
    // Looks at the two characters before the cursor. "Hit enter to continue ? " fills 24 columns,
    // so the cursor is at 25 and the text taken starts at index 22. Columns below 3 are left out
    // first, since the unsigned subtraction would wrap around.
    if (moment != Moment::BeforeWait || column < 3 || row.substr(column - 3, 2) != "? ") return;
    std::vector<std::string> rows;
    for (int r = 1; r <= screen.row(); ++r) rows.push_back(trimmed(screen.row_text(r)));
    waits.push_back(rows);
  }
  std::vector<std::vector<std::string>> waits;  // one per question, the prompt row last
  std::string transcript;
};

// The calculation mode over an in-memory copy of the sample distribution;
// keys are typed at the questions.
struct CalcRig {
  // The order of these members matters: the console is built from the screen, display and keys,
  // the reporter from the console, and the engine from the reporter and the files.
  TextScreen screen;
  Recorder display;
  ScriptedKeys keys;
  Console console{screen, display, keys};
  MemoryFiles files;
  ScriptedPrinter printer;
  ConsoleSumReporter engine_reporter{console};
  SumEngine engine{engine_reporter, files, BlockReader::workers_for(4)};  // a machine of four cores
  Manifest manifest;
  std::array<FileResult, kSlots> results{};
  std::array<float, kSlots> marks{};
  Verdicts verdicts;

  CalcRig() {
    keys.typed_at_prompts = true;
    // Must be on before the first output, or the transcript would lack its beginning.
    screen.keep_line_log(true);
    initialise_manifest(manifest);
    for (int k = 1; k <= 21; ++k) {
      const std::string& name = manifest.entries[k].name;
      files.add_copy(name, SUMCHECK_SOURCE_DIR "/distribution/" + name);
    }
  }
  // The typed text holds one line for each question in turn. The mode ends by throwing, so the
  // caught end is what tests receive.
  ProgramEnd run(std::string_view typed) {
    keys.type(typed);
    try {
      run_calculation_mode({console, engine, printer, manifest, results, marks, verdicts});
    } catch (const ProgramEnd& end) {
      return end;
    }
    return {};
  }
  std::string row(int r) const { return trimmed(screen.row_text(r)); }
  // The closing message ends its line, which leaves the cursor one row below it.
  std::string last_row() const { return row(screen.row() - 1); }
  // Builds the row through write_sums_row, from the results and marks the run left behind, so it
  // is meaningful only after run. Collect takes numbers as well as names through put_item and adds
  // nothing at the end of a line.
  std::string table_row(int j) const {
    std::string out;
    struct Collect : OutputDevice {
      std::string& s;
      explicit Collect(std::string& t) : s(t) {}
      void put_item(std::string_view item) override { s += item; }
      void end_line() override {}
      int line_width() const override { return 80; }
    } collect(out);
    write_sums_row(collect, j, manifest.entries[j], results[j], marks[j]);
    return out;
  }
};

TEST(CalculationMode, IntactDistributionTableWithOnePauseBeforeRow15) {
  CalcRig r;
  // Two Enters for the display question and the pause, then n: three questions, hence the three
  // waits checked next.
  EXPECT_EQ(r.run("\n\nn\n").kind, ProgramEnd::Kind::Normal);
  ASSERT_EQ(r.display.waits.size(), 3u);
  const auto& display_prompt = r.display.waits[0];
  EXPECT_EQ(display_prompt.back(), "HIT ENTER TO DISPLAY SUMCHECKS?");
  EXPECT_EQ(display_prompt[display_prompt.size() - 2],
            "doing file 21  of  21  percent file done  99             ALL DONE CALCULATING");
  const auto& pause = r.display.waits[1];
  EXPECT_EQ(pause.back(), "Hit enter to continue ?");
  // The prompt is the last element, so table row j stands at size() - 16 + j here: row 14 at
  // size() - 2, row 5 at size() - 11 and row 1 at size() - 15.
  EXPECT_EQ(pause[pause.size() - 2], " 14 station3.dat 359518  108182  1871010  8112 Good");
  EXPECT_EQ(pause[pause.size() - 15], " 1 README.TXT 113995  71643  266992  1391 Good");
  const auto& print_question = r.display.waits[2];
  EXPECT_EQ(print_question.back(), "Want to print these out y/n?");
  EXPECT_EQ(print_question[print_question.size() - 2], "DONE!");
  EXPECT_EQ(print_question[print_question.size() - 3],
            " 21 TIDEGRID.DLL 3665665  1224359  6267016  40961 Good");
  EXPECT_EQ(print_question[print_question.size() - 9],
            " 15 station4.dat 448006  134784  2335702  10128 Good");
  EXPECT_EQ(r.row(r.screen.row() - 1), "Were all done!!!");
  // The single-precision byte sum above 2^24 shows as stored.
  EXPECT_EQ(pause[pause.size() - 11], " 5 TIDECALC.EXE 27751448  6388765  11831303  153730 Good");
  for (int k = 1; k <= 21; ++k) EXPECT_EQ(r.marks[k], kGood);
  EXPECT_EQ(r.printer.calls, 0);
}

TEST(CalculationMode, FailuresShowAmongTheEngineOutputAndMarkBad) {
  CalcRig r;
  r.files.files.erase("INSTALL.TXT");
  r.files.files["STATION1.DAT"].bytes = "x";  // presence only: still Good
  r.files.files.erase("TIDEGRID.DLL");        // presence only, missing
  r.run("\n\nn\n");
  // Entry 2's failure line comes right after entry 1's progress line, entry
  // 21's after entry 20's.
  const std::string& t = r.display.transcript;
  // The progress text leaves its line open, so the failure text goes on in the same line; the
  // pattern would not match if all files were judged after the measuring.
  EXPECT_NE(t.find("doing file 1  of  21  percent file done  86             File  2 INSTALL.TXT\n"
                   " does not exist! \n\nThe file:  3 license.doc was found \n"),
            std::string::npos);
  EXPECT_NE(t.find("doing file 20  of  21  percent file done  58             File  21 TIDEGRID.DLL\n"
                   "does not exist!\nALL DONE CALCULATING\nHIT ENTER TO DISPLAY SUMCHECKS? \n"),
            std::string::npos);
  EXPECT_EQ(r.table_row(2), " 2 INSTALL.TXT 0  0  0  0 Bad");
  // The single byte put into this file leaves no trace in the row: its sums and length stay 0, and
  // the mark is still Good.
  EXPECT_EQ(r.table_row(12), " 12 STATION1.DAT 0  0  0  0 Good");
  EXPECT_EQ(r.table_row(21), " 21 TIDEGRID.DLL 0  0  0  0 Bad");
  // The entry after a missing one must not inherit its failure, although both are judged with the
  // same Verdicts.
  EXPECT_EQ(r.marks[3], kGood);
}

TEST(CalculationMode, EmptyFileShowsLengthMinusOne) {
  CalcRig r;
  r.files.files["FILE_ID.DIZ"].bytes.clear();
  r.run("\n\nn\n");
  // The minus sign takes the place of the blank that stands before a number that is not negative,
  // hence one blank between 0 and -1.
  EXPECT_EQ(r.table_row(18), " 18 FILE_ID.DIZ 0  0  0 -1 Bad");
}

TEST(CalculationMode, OnlyYOrCapitalYPrints) {
  for (const char* answer : {"n", "", "yes", "y ", " Y,", "\"y\""}) {
    SCOPED_TRACE(answer);
    CalcRig r;
    // The A answers the selection question, which is asked only when the answer leads to printing;
    // otherwise it stays unread.
    r.run(std::string("\n\n") + answer + "\nA\n");
    // These two reach the mode as a plain Y and y, without the leading blank, the comma or the
    // quotes. The blank after "y " is kept, so that answer does not print.
    const bool prints = std::string(answer) == " Y," || std::string(answer) == "\"y\"";
    EXPECT_EQ(r.printer.calls > 0, prints);
    EXPECT_EQ(r.printer.finishes, prints ? 1 : 0);
    EXPECT_EQ(r.last_row(), "Were all done!!!");
  }
}

TEST(PrintedReport, AllRowsOrOnlyTheBadOnesByteForByteAsTheTable) {
  const struct {
    const char* selection;
    // The entry numbers expected on paper; an empty list stands for all 21 rows.
    std::vector<int> printed;
  } cases[] = {
      {"A", {}},
      {"a", {}},
      {"F", {2, 7}},
      {"f", {2, 7}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.selection);
    CalcRig r;
    r.files.files.erase("INSTALL.TXT");
    // Flips one bit of entry 7 and leaves its length alone, so the entry can fail only on its
    // content.
    r.files.files["estuary.tdc"].bytes[10] ^= 4;
    r.run(std::string("\n\ny\n") + c.selection + "\n");
    std::string expected;
    for (int j = 1; j <= 21; ++j) {
      const bool all = c.printed.empty();
      if (all || std::find(c.printed.begin(), c.printed.end(), j) != c.printed.end()) {
        // Each printed row is the table row followed by CR LF.
        expected += r.table_row(j) + "\r\n";
      }
    }
    EXPECT_EQ(r.printer.sent, expected);
    EXPECT_EQ(r.printer.finishes, 1);  // after the last row
    EXPECT_EQ(r.last_row(), "Were all done!!!");
    // Nothing on the screen between the selection and the closing message.
    EXPECT_EQ(r.row(r.screen.row() - 2),
              std::string("Want all  or just the failed   A or F  ? ") + c.selection);
  }
}

TEST(PrintedReport, NothingSentWhenNothingFailedAndOnlyFailuresAsked) {
  CalcRig r;
  r.run("\n\nY\nf\n");
  // The report is begun and finished without a row, and the printer must not be called for it.
  EXPECT_EQ(r.printer.calls, 0);
  EXPECT_EQ(r.last_row(), "Were all done!!!");
}

TEST(PrintedReport, SelectionIsAskedAgainUntilAccepted) {
  CalcRig r;
  // Five selections: "all", "B", an empty line and "a " with its blank at the end are refused; "
  // A" is accepted because leading blanks are dropped.
  r.run("\n\ny\nall\nB\n\na \n  A\n");
  ASSERT_EQ(r.display.waits.size(), 8u);  // 3 questions, then 5 selections
  for (std::size_t i = 3; i < 8; ++i) {
    EXPECT_EQ(r.display.waits[i].back(), "Want all  or just the failed   A or F  ?");
  }
  // The first row on paper is entry 1, README.TXT, so the accepted A printed from the top.
  EXPECT_EQ(r.printer.sent.substr(0, 4), " 1 R");
}

TEST(PrintedReport, EndedInputEndsTheRepeatedQuestion) {
  CalcRig r;
  // B is refused and no key is left, so the loop has to end the program itself. It does so without
  // the closing message, which the last check confirms.
  const ProgramEnd end = r.run("\n\ny\nB\n");  // then the input ends
  EXPECT_EQ(end.kind, ProgramEnd::Kind::Normal);
  EXPECT_EQ(r.printer.calls, 0);
  EXPECT_NE(r.last_row(), "Were all done!!!");
}

TEST(PrintedReport, PrinterFailureEndsWithTheFatalErrorReport) {
  CalcRig r;
  // Two conditions are set at once. The error must be 27, which the next test gets from the first
  // condition alone, and not the 57 of the second.
  r.printer.script[0] = PrinterStatus{true, true, false};
  const ProgramEnd end = r.run("\n\ny\na\n");
  EXPECT_EQ(end.kind, ProgramEnd::Kind::Error);
  EXPECT_EQ(end.error_number, 27);
  // The error report leaves the cursor on its own row, so this reads the current row and not
  // last_row.
  EXPECT_EQ(r.row(r.screen.row()), "Error 27  at pgm-ctr: 520");
  EXPECT_EQ(r.printer.sent, "");
}

TEST(PrintedReport, AReportThatEndsBadlyEndsWithTheFatalErrorReport) {
  // A print spooler learns how the job went only when the report is done.
  const struct {
    PrinterStatus status;
    const char* report;
  } cases[] = {
      {{true, false, false}, "Error 27  at pgm-ctr: 530"},
      {{false, true, false}, "Error 57  at pgm-ctr: 530"},
      {{false, false, true}, "Error 24  at pgm-ctr: 530"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.report);
    CalcRig r;
    // The rows go out without trouble and only the finish reports the condition, which gives
    // location 530 where a failure on the first row gives 520.
    r.printer.at_finish = c.status;
    const ProgramEnd end = r.run("\n\ny\na\n");
    EXPECT_EQ(end.kind, ProgramEnd::Kind::Error);
    EXPECT_EQ(r.row(r.screen.row()), c.report);
    EXPECT_EQ(std::count(r.printer.sent.begin(), r.printer.sent.end(), '\n'), 21);  // every row sent
    // The whole screen is searched: finish must end the program before close_mode can write its
    // message.
    for (int row = 1; row <= 25; ++row) EXPECT_NE(r.row(row), "Were all done!!!");
  }
}

}  // namespace
}  // namespace sumcheck
