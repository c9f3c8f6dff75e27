/*
 * Checks the screen model through its public calls alone: text is written, then the position, the
 * cells or the line log are compared with values worked out by hand. The cases centre on the
 * edges, where a row fills up, the scroll area moves or an erase crosses to the row above. Tests
 * of the log must switch it on before they write, because rows left earlier are not recorded.
 */
#include "screen/text_screen.h"

#include <gtest/gtest.h>

#include <string>

#include "testing/memory_devices.h"

namespace sumcheck {
namespace {

// Puts the output position at `column` of row 1 by writing dots.
TextScreen screen_at_column(int column, int width = 80) {
  // The column must lie in 1 to width: column 1 writes no dots, column 80 writes 79, and one more
  // would fill the row and move the position to row 2.
  TextScreen s(width);
  s.put_text(std::string(static_cast<std::size_t>(column - 1), '.'));
  return s;
}

// The fit test counts the columns already used: at column 76 they are 75, and 75 + 5 = 80 still
// fits, while at column 77 the sum is 81. An item of 81 characters fits nowhere, so it leaves row
// 1 blank, fills row 2 and puts its last character on row 3.
TEST(TextScreen, LineFitTest) {
  const struct {
    const char* what;
    int column;  // where the item starts to be written
    std::size_t length;
    int row_after, column_after;
    bool moved_first;  // the item went to a new row before it was written
  } cases[] = {
      {"5 chars at column 77 start a new row", 77, 5, 2, 6, true},
      {"5 chars at column 76 fill the row; the position moves on", 76, 5, 2, 1, false},
      {"an empty item at column 80 stays", 80, 0, 1, 80, false},
      {"1 char at column 80 is written there; the position moves on", 80, 1, 2, 1, false},
      {"81 chars at column 1 leave row 1 empty and run on", 1, 81, 3, 2, true},
      {"80 chars at column 1 fill the row", 1, 80, 2, 1, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TextScreen s = screen_at_column(c.column);
    s.put_item(std::string(c.length, 'x'));
    EXPECT_EQ(s.row(), c.row_after);
    EXPECT_EQ(s.column(), c.column_after);
    if (c.length > 0) {
      // The cell where the item would have started tells the two outcomes apart: it stays blank if
      // the item moved on first.
      EXPECT_EQ(s.cell(1, c.column), c.moved_first ? ' ' : 'x');
      if (c.moved_first) {
        EXPECT_EQ(s.cell(2, 1), 'x');
      }
    }
  }
}

TEST(TextScreen, ItemThatFillsTheRowThenEndLineLeavesAnEmptyRow) {
  TextScreen s = screen_at_column(76);
  // Columns 76 to 80 are filled, so the position is already on row 2 and end_line then leaves that
  // row empty.
  s.put_item("abcde");
  s.end_line();
  EXPECT_EQ(s.row(), 3);
  EXPECT_EQ(trimmed(s.row_text(2)), "");
}

TEST(TextScreen, ItemsThatFitStayOnOneLine) {
  TextScreen s;
  s.keep_line_log(true);  // what was written, the trailing blank included
  // The four items take 5 + 3 + 9 + 17 = 34 columns, well within the row, so no line break comes
  // between them.
  for (const char* item : {"File ", " 3 ", "notes.txt", " does not exist! "}) s.put_item(item);
  s.end_line();
  EXPECT_EQ(s.take_line_log(), "File  3 notes.txt does not exist! \n");
  EXPECT_EQ(s.row(), 2);
  EXPECT_EQ(s.column(), 1);
}

TEST(TextScreen, EndLineOnRow24ScrollsAndRow25StaysBlank) {
  TextScreen s;
  for (int i = 1; i <= 30; ++i) {
    s.put_item("line " + std::to_string(i));
    s.end_line();
  }
  EXPECT_EQ(s.row(), 24);
  EXPECT_EQ(s.column(), 1);
  // Rows 1-23 hold lines 8-30; row 24, where the position stands, is blank.
  EXPECT_EQ(trimmed(s.row_text(1)), "line 8");
  EXPECT_EQ(trimmed(s.row_text(23)), "line 30");
  EXPECT_EQ(trimmed(s.row_text(24)), "");
  EXPECT_EQ(trimmed(s.row_text(25)), "");
}

TEST(TextScreen, RunningPastTheLastColumnOfRow24Scrolls) {
  TextScreen s;
  for (int i = 1; i < 24; ++i) s.end_line();
  s.put_text("top");
  s.end_line();  // scrolls: "top" to row 23
  // Filling column 80 of row 24 scrolls at once, without an end_line, and takes "top" on from row
  // 23 to row 22.
  s.put_text(std::string(80, 'z'));
  EXPECT_EQ(s.row(), 24);
  EXPECT_EQ(s.column(), 1);
  EXPECT_EQ(trimmed(s.row_text(22)), "top");
  EXPECT_EQ(s.row_text(23), std::string(80, 'z'));
  EXPECT_EQ(trimmed(s.row_text(25)), "");
}

TEST(TextScreen, SetPositionColumn1KeepsRowAndCells) {
  TextScreen s;
  s.end_line();
  s.put_item("doing file 3  of  21  percent file done  42 ");
  ASSERT_TRUE(s.set_position(std::nullopt, 1));
  EXPECT_EQ(s.row(), 2);
  EXPECT_EQ(s.column(), 1);
  EXPECT_EQ(s.cell(2, 1), 'd');
  // Overwrites only the three cells of "doi"; moving the position blanks nothing.
  s.put_item("abc");
  // The tail of the longer text stays visible.
  EXPECT_EQ(trimmed(s.row_text(2)), "abcng file 3  of  21  percent file done  42");
  ASSERT_TRUE(s.set_position(std::nullopt, 1));
  // Already at column 1: nothing changes, and the next text starts there.
  const std::string row = std::string(s.row_text(2));
  ASSERT_TRUE(s.set_position(std::nullopt, 1));
  EXPECT_EQ(s.row(), 2);
  EXPECT_EQ(s.column(), 1);
  EXPECT_EQ(s.row_text(2), row);
  s.put_item("XY");
  EXPECT_EQ(trimmed(s.row_text(2)), "XYcng file 3  of  21  percent file done  42");
}

TEST(TextScreen, SetPositionOffTheScreenIsRefused) {
  // Each pair breaks one limit: row below 1, row above 25, column below 1, column above 80. The
  // position must stay behind "ab", at column 3.
  for (auto [row, column] : {std::pair{0, 1}, {26, 1}, {1, 0}, {1, 81}}) {
    TextScreen s;
    s.put_text("ab");
    EXPECT_FALSE(s.set_position(row, column));
    EXPECT_EQ(s.row(), 1);
    EXPECT_EQ(s.column(), 3);
  }
  TextScreen narrow(40);
  EXPECT_FALSE(narrow.set_position(std::nullopt, 41));
  // Row 25 can be reached by an explicit move, although end_line stops at row 24.
  EXPECT_TRUE(narrow.set_position(25, 40));
}

TEST(TextScreen, ClearScreenBlanksAllRowsAndHomes) {
  TextScreen s;
  // Forty items of 10 characters fill five rows exactly, so there is text on several rows to
  // blank.
  for (int i = 0; i < 40; ++i) s.put_item("some text ");
  s.clear_screen();
  for (int r = 1; r <= 25; ++r) EXPECT_EQ(trimmed(s.row_text(r)), "") << r;
  EXPECT_EQ(s.row(), 1);
  EXPECT_EQ(s.column(), 1);
  s.put_item("x");
  EXPECT_EQ(s.cell(1, 1), 'x');
}

TEST(TextScreen, FortyColumnsWrapAtForty) {
  TextScreen s(40);
  s.put_item(std::string(38, 'a'));
  // 38 + 4 = 42 columns exceed 40, so the item moves whole, its leading blank included.
  s.put_item(" 21 ");
  EXPECT_EQ(s.row(), 2);
  EXPECT_EQ(std::string(s.row_text(2).substr(0, 4)), " 21 ");
}

TEST(TextScreen, EraseBackCrossesToTheRowAbove) {
  TextScreen s;
  s.put_text(std::string(81, 'k'));  // the last k stands in row 2, column 1
  s.erase_back();
  EXPECT_EQ(s.row(), 2);
  EXPECT_EQ(s.column(), 1);
  EXPECT_EQ(s.cell(2, 1), ' ');
  // The position is at column 1 now, so this erase crosses to row 1 and blanks the 80th k.
  s.erase_back();
  EXPECT_EQ(s.row(), 1);
  EXPECT_EQ(s.column(), 80);
  EXPECT_EQ(s.cell(1, 80), ' ');
  EXPECT_EQ(s.cell(1, 79), 'k');
}

TEST(TextScreen, LineLogHoldsEachRowOnceAsItFinallyStood) {
  TextScreen s;
  s.keep_line_log(true);
  s.put_item("Processing Sumchecks now");
  s.end_line();
  // Each pass goes back to column 1 of the same row, so only the last text, "done 90  ", is left
  // to log when the row ends.
  for (int pct : {30, 60, 90}) {
    ASSERT_TRUE(s.set_position(std::nullopt, 1));
    s.put_item("done " + std::to_string(pct) + "  ");
  }
  s.put_item("next");  // continues on the progress row
  s.end_line();
  // At 85 characters the item fails the fit test even at column 1 and leaves an empty row behind,
  // hence the double newline before the w's in the log.
  s.put_item(std::string(85, 'w'));  // runs past the edge: two rows
  s.end_line();
  EXPECT_EQ(s.take_line_log(), "Processing Sumchecks now\ndone 90  next\n\n" + std::string(80, 'w') + "\n" +
                                   std::string(5, 'w') + "\n");
  EXPECT_EQ(s.take_line_log(), "");
}

TEST(TextScreen, LineLogWritesAPromptBeforeTheWaitAndTheRestAfter) {
  TextScreen s;
  s.keep_line_log(true);
  s.put_text("Question? ");
  // Marks the prompt's 10 columns as logged, so leaving the row later adds only what stands after
  // them.
  s.log_partial_row();
  EXPECT_EQ(s.take_line_log(), "Question? ");
  s.put_text("yes");
  s.erase_back();
  s.end_line();
  EXPECT_EQ(s.take_line_log(), "ye\n");
}

TEST(TextScreen, LineLogHoldsAnEditedLineAsItFinallyStood) {
  // Keys as the line editor applies them, with the row logged before each
  // wait as a pipe's display does: a character is typed, '<' erases one.
  const struct {
    const char* what;
    std::string prompt;
    std::string keys;
    std::string log;
  } cases[] = {
      {"y, Backspace, n", "Want to print these out y/n? ", "y<n", "Want to print these out y/n? n\n"},
      {"all erased, then typed again", "Q? ", "abc<<<d", "Q? d\n"},
      {"erased back over the row edge",  // 3 + 78 characters: the last on row 2
       "Q? ", std::string(78, 'k') + "<<z", "Q? " + std::string(76, 'k') + "z\n\n"},
      {"run on over the edge and kept", "Q? ", std::string(80, 'k'),
       "Q? " + std::string(77, 'k') + "\n" + "kkk\n"},
  };
  // In the row-edge case 77 k's fill row 1 and one goes to row 2. The two erases take back that
  // one and the k in column 80, then z fills the row again. The position is on row 2 once more, so
  // the final end_line logs an empty row.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TextScreen s;
    s.keep_line_log(true);
    s.put_text(c.prompt);
    s.begin_edit();
    std::string before_keys;
    for (const char k : c.keys) {
      // The first pass logs the prompt; later passes must add nothing, whichever row the edit has
      // reached.
      s.log_partial_row();
      before_keys += s.take_line_log();
      if (k == '<') {
        s.erase_back();
      } else {
        s.put_text(std::string(1, k));
      }
    }
    s.log_partial_row();
    EXPECT_EQ(before_keys + s.take_line_log(), c.prompt);  // the prompt shows before the first key
    s.end_edit();
    s.end_line();
    EXPECT_EQ(c.prompt + s.take_line_log(), c.log);
  }
}

TEST(TextScreen, GenerationGrowsWithEveryVisibleChange) {
  TextScreen s;
  auto g = s.generation();
  s.put_item("a");
  EXPECT_GT(s.generation(), g);
  g = s.generation();
  s.set_cursor_visible(true);
  EXPECT_GT(s.generation(), g);
  g = s.generation();
  // An empty item returns before it touches anything, so the count must stay the same.
  s.put_item("");
  EXPECT_EQ(s.generation(), g);
}

}  // namespace
}  // namespace sumcheck
