#include "platform/screen_diff.h"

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
