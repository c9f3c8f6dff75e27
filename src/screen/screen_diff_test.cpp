#include "screen/screen_diff.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace sumcheck {
namespace {

// The runs of one diff as "row,column:text".
std::vector<std::string> runs(ScreenDiff& d, const TextScreen& s, bool spare_last_cell = false) {
  std::vector<std::string> out;
  d.diff(s, spare_last_cell, [&](const ScreenDiff::Run& r) {
    out.push_back(std::to_string(r.row) + "," + std::to_string(r.column) + ":" + std::string(r.text));
  });
  return out;
}

TEST(ScreenDiff, OnlyChangedCellsAfterTheFirstClear) {
  ScreenDiff d(25, 80);
  TextScreen s;
  EXPECT_TRUE(d.take_clear());
  EXPECT_FALSE(d.take_clear());
  s.put_item("abc");
  s.end_line();
  s.put_item("xyz");
  EXPECT_EQ(runs(d, s), (std::vector<std::string>{"0,0:abc", "1,0:xyz"}));
  EXPECT_TRUE(runs(d, s).empty());
  ASSERT_TRUE(s.set_position(std::nullopt, 1));
  s.put_item("xQz");  // one cell differs
  EXPECT_EQ(runs(d, s), (std::vector<std::string>{"1,1:Q"}));
  d.invalidate();
  EXPECT_TRUE(d.take_clear());
  EXPECT_EQ(runs(d, s), (std::vector<std::string>{"0,0:abc", "1,0:xQz"}));
}

TEST(ScreenDiff, SmallDevicesClipAndFollowTheOutputPosition) {
  ScreenDiff d(3, 5);
  TextScreen s;
  for (const char* row : {"row1", "row2", "row3", "row4-long"}) {
    s.put_item(row);
    s.end_line();
  }
  // The output position is on model row 5: rows 3 to 5 in view.
  EXPECT_EQ(runs(d, s), (std::vector<std::string>{"0,0:row3", "1,0:row4-"}));
  EXPECT_EQ(d.cursor_row(s), 2);
  EXPECT_EQ(d.cursor_column(s), 0);
}

TEST(ScreenDiff, ANarrowDeviceFollowsTheOutputPositionAcross) {
  ScreenDiff d(3, 5);
  TextScreen s(40);
  s.put_item("abcd");  // the output position in the device's last column
  EXPECT_EQ(runs(d, s), (std::vector<std::string>{"0,0:abcd"}));
  EXPECT_EQ(d.cursor_column(s), 4);
  s.put_item("efgh");  // past it: columns 5-9 in view, the position the last of them
  EXPECT_EQ(runs(d, s), (std::vector<std::string>{"0,0:efgh"}));
  EXPECT_EQ(d.cursor_column(s), 4);
  s.end_line();  // back at column 1: the first columns again
  EXPECT_EQ(runs(d, s), (std::vector<std::string>{"0,0:abcde"}));
  EXPECT_EQ(d.cursor_column(s), 0);
  s.put_item(std::string(39, 'x'));  // column 40: the view ends at the screen's last column
  EXPECT_EQ(runs(d, s), (std::vector<std::string>{"0,0:     ", "1,0:xxxx"}));
  EXPECT_EQ(d.cursor_column(s), 4);
  d.reset(3, 40);  // a device as wide as the screen shows it whole
  EXPECT_TRUE(d.take_clear());
  EXPECT_EQ(runs(d, s), (std::vector<std::string>{"0,0:abcdefgh", "1,0:" + std::string(39, 'x')}));
  EXPECT_EQ(d.cursor_column(s), 39);
}

TEST(ScreenDiff, TheEndIsColumnOneOfTheRowBelowTheLastOneWritten) {
  const struct {
    const char* what;
    int device_rows, device_columns;
    int rows_written;  // full rows, then "done 5 " left open unless `at_column_one`
    bool at_column_one;
    int row, column;  // the cursor at the end
    bool below;       // that row lies below the device's last
  } cases[] = {
      {"a row left open", 25, 80, 3, false, 4, 0, false},
      {"a line already ended", 25, 80, 3, true, 3, 0, false},
      {"a row open on row 24, on 25 rows", 25, 80, 23, false, 24, 0, false},
      {"a row open on row 24, on 24 rows", 24, 80, 23, false, 23, 0, true},
      {"a row open on a short device's last row", 10, 80, 23, false, 9, 0, true},
      {"a row open on a short device's row above its last", 10, 80, 3, false, 4, 0, false},
      {"a row open past a narrow device's edge", 25, 5, 3, false, 4, 0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ScreenDiff d(c.device_rows, c.device_columns);
    TextScreen s;
    for (int i = 0; i < c.rows_written; ++i) {
      s.put_item("row" + std::to_string(i + 1));
      s.end_line();
    }
    if (!c.at_column_one) s.put_item("done 5 ");
    runs(d, s);  // the frames before the end
    d.follow_end();
    // Nothing on the screen changes but what a narrow device shows of it.
    const std::vector<std::string> last = runs(d, s);
    EXPECT_EQ(last.empty(), c.device_columns == 80) << (last.empty() ? "" : last[0]);
    EXPECT_EQ(d.cursor_row(s), c.row);
    EXPECT_EQ(d.cursor_column(s), c.column);
    EXPECT_EQ(d.end_below(s), c.below);
  }
}

TEST(ScreenDiff, TheLastCellCanBeSpared) {
  ScreenDiff d(2, 4);
  TextScreen s;
  s.end_line();
  s.put_item("wxyz");                            // fills model row 2, the device's last row
  ASSERT_TRUE(s.set_position(std::nullopt, 1));  // the output position in view at column 1
  EXPECT_EQ(runs(d, s, true), (std::vector<std::string>{"1,0:wxy"}));
  EXPECT_EQ(runs(d, s), (std::vector<std::string>{"1,3:z"}));
}

}  // namespace
}  // namespace sumcheck
