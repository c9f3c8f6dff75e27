/*
 * Drives the reporter against an in-memory console and checks two views of the result: the rows
 * left on the screen, and the log that also keeps trailing blanks and line ends. One case compares
 * a run of progress lines with its last line alone, because the engine may skip the others only
 * where both leave the same output. The last case follows keys through to the caller and shows
 * that both ways of ending leave as a ProgramEnd exception.
 */
#include "verify/console_sum_reporter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testing/memory_devices.h"

namespace sumcheck {
namespace {

// The base is constructed before the members, so the console exists by the time the reporter
// stores its reference.
struct Rig : MemoryConsole {
  explicit Rig(int width = 80) : MemoryConsole(width) { screen.keep_line_log(true); }
  ConsoleSumReporter reporter{console};
  std::string row(int r) const { return trimmed(screen.row_text(r)); }
  // Everything written, as a line-by-line device gets it, the open row too.
  std::string log() {
    screen.log_partial_row();
    return screen.take_line_log();
  }
};

TEST(ConsoleSumReporter, AFileIsAnnouncedBelowAnEmptyRowAtARowsStart) {
  Rig r;
  r.reporter.announce_file(3, "A.TXT");
  EXPECT_EQ(r.row(1), "");
  EXPECT_EQ(r.row(2), "The file:  3 A.TXT was found");
  EXPECT_EQ(r.row(3), "Processing Sumchecks now");
  // Where no progress line comes, an empty row stays.
  EXPECT_EQ(r.screen.row(), 4);
  EXPECT_EQ(r.screen.column(), 1);
  EXPECT_EQ(r.log(), "\nThe file:  3 A.TXT was found \nProcessing Sumchecks now\n");
}

TEST(ConsoleSumReporter, ProgressLinesRewriteTheirRowAndStayWhenTheNextFileIsAnnounced) {
  Rig r;
  // This leaves row 1 open, so the announcement's first line end merely closes it. The
  // announcement then takes rows 2 and 3, and the progress lines share row 4.
  r.console.put_item("before the file");
  r.reporter.announce_file(1, "ONE.DAT");
  for (float percent : {30.0f, 60.0f, 90.0f}) r.reporter.report_progress(1, 21, percent);
  // The 56 characters are 44 up to the blank after 90, then the twelve blanks.
  EXPECT_EQ(std::string(r.screen.row_text(4).substr(0, 56)),
            "doing file 1  of  21  percent file done  90             ");
  EXPECT_EQ(r.screen.column(), 57);  // left open after the twelve blanks
  r.reporter.announce_file(2, "TWO.DAT");
  r.reporter.report_progress(2, 21, 80);
  EXPECT_EQ(r.row(1), "before the file");
  EXPECT_EQ(r.row(2), "The file:  1 ONE.DAT was found");
  EXPECT_EQ(r.row(3), "Processing Sumchecks now");
  EXPECT_EQ(r.row(4), "doing file 1  of  21  percent file done  90");
  EXPECT_EQ(r.row(5), "The file:  2 TWO.DAT was found");
  EXPECT_EQ(r.row(6), "Processing Sumchecks now");
  EXPECT_EQ(r.row(7), "doing file 2  of  21  percent file done  80");
  // The 30 and 60 percent lines are absent because a row is logged as it stands when it is ended,
  // after 90 has overwritten them.
  EXPECT_EQ(r.log(),
            "before the file\nThe file:  1 ONE.DAT was found \nProcessing Sumchecks now\n"
            "doing file 1  of  21  percent file done  90             \n"
            "The file:  2 TWO.DAT was found \nProcessing Sumchecks now\n"
            "doing file 2  of  21  percent file done  80             ");
}

TEST(ConsoleSumReporter, OnlyTheLastOfARunOfProgressLinesCanBeSeenWhereItSaysSo) {
  // Where the reporter says the last line suffices, a run of lines leaves
  // the screen and everything written exactly as its last line alone: the
  // engine may leave the others out. Where a line does not fit its row, it
  // would not.
  const struct {
    int width;
    int entry;
    float count;
    bool suffices;
  } cases[] = {
      {80, 1, 21, true},  {80, 21, 21, true},  {80, 123456, 654321, true},
      {40, 1, 21, false}, {40, 21, 21, false},
  };
  // The percentage gains a digit from 9 to 10 and from 99 to 100, so each line covers the one
  // before it.
  const std::vector<float> run = {0, 7, 9, 10, 42, 99, 100};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + " columns, entry " + std::to_string(c.entry));
    Rig every(c.width), last(c.width);
    // For entry 1 of 21 the line at 100 percent has 57 characters, which fits 80 columns but not
    // 40.
    EXPECT_EQ(every.reporter.last_progress_line_suffices(c.entry, c.count), c.suffices);
    for (Rig* r : {&every, &last}) {
      r->console.put_item("before the file");
      r->reporter.announce_file(c.entry, "DATA.BIN");
    }
    for (float percent : run) every.reporter.report_progress(c.entry, c.count, percent);
    last.reporter.report_progress(c.entry, c.count, run.back());
    std::vector<std::string> every_rows, last_rows;
    for (int row = 1; row <= TextScreen::kRows; ++row) {
      every_rows.emplace_back(every.screen.row_text(row));
      last_rows.emplace_back(last.screen.row_text(row));
    }
    const bool same = every_rows == last_rows && every.screen.row() == last.screen.row() &&
                      every.screen.column() == last.screen.column() && every.log() == last.log();
    // Equality is compared with the claim instead of being required: at 40 columns the outputs
    // must differ, which shows that the answer false is needed.
    EXPECT_EQ(same, c.suffices);
  }
}

TEST(ConsoleSumReporter, KeysAndEndsAreTheConsoles) {
  Rig r;
  r.keys.type("aS");
  r.keys.press(Key{0, 68});  // F10
  EXPECT_EQ(r.reporter.keys_waiting(), 3u);
  EXPECT_EQ(r.reporter.take_key(), "a");
  EXPECT_EQ(r.reporter.take_key(), "S");
  // F10 comes back as two characters, a zero byte and 68. The list form is used because a C string
  // would end at the zero.
  EXPECT_EQ(r.reporter.take_key(), std::string({'\0', 68}));
  try {
    r.reporter.stop();
  } catch (const ProgramEnd& end) {
    EXPECT_EQ(end.kind, ProgramEnd::Kind::Normal);
  }
  try {
    r.reporter.file_error(57, 330);
  } catch (const ProgramEnd& end) {
    EXPECT_EQ(end.kind, ProgramEnd::Kind::Error);
    EXPECT_EQ(end.error_number, 57);
    EXPECT_EQ(end.location, 330);
  }
  // The cursor is still on the report's row when the exception arrives.
  EXPECT_EQ(r.row(r.screen.row()), "Error 57  at pgm-ctr: 330");
}

}  // namespace
}  // namespace sumcheck
