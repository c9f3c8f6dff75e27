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

TEST(ScreenDiff, TheLastCellCanBeSpared) {
  ScreenDiff d(2, 4);
  TextScreen s;
  s.end_line();
  s.put_item("wxyz");  // fills model row 2, the device's last row
  EXPECT_EQ(runs(d, s, true), (std::vector<std::string>{"1,0:wxy"}));
  EXPECT_EQ(runs(d, s), (std::vector<std::string>{"1,3:z"}));
}

}  // namespace
}  // namespace sumcheck
