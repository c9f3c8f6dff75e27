#include "screen/frame_renderer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace sumcheck {
namespace {

TerminalCaps test_caps() {
  TerminalCaps c;
  c.clear = "<clear>";
  c.repaint = "<home><ed>";
  c.civis = "<civis>";
  c.cnorm = "<cnorm>";
  c.sgr0 = "<sgr0>";
  c.move = [](int row, int column) {
    std::string s = "<";
    s += std::to_string(row);
    s += ',';
    s += std::to_string(column);
    s += '>';
    return s;
  };
  return c;
}

std::string frame(FrameRenderer& r, const TextScreen& s) {
  std::string out;
  r.render(s, out);
  return out;
}

std::string last_frame(FrameRenderer& r, const TextScreen& s) {
  std::string out;
  r.render(s, out, true);
  return out;
}

TEST(FrameRenderer, FirstFrameClearsThenOnlyChangedCellsAreSent) {
  FrameRenderer r(test_caps(), 25, 80);
  TextScreen s;
  EXPECT_EQ(frame(r, s), "<sgr0><clear><civis>");
  s.put_item("Hello");
  EXPECT_EQ(frame(r, s), "Hello");  // the cursor already stood at row 0, column 0
  EXPECT_EQ(frame(r, s), "");       // nothing changed
  ASSERT_TRUE(s.set_position(std::nullopt, 1));
  s.put_item("J");
  EXPECT_EQ(frame(r, s), "<0,0>J");
  s.end_line();
  s.put_item("ab");
  EXPECT_EQ(frame(r, s), "<1,0>ab");
}

TEST(FrameRenderer, CursorShownAtTheOutputPositionOnlyWhenTheModelShowsIt) {
  FrameRenderer r(test_caps(), 25, 80);
  TextScreen s;
  frame(r, s);
  s.put_text("Q? ");
  s.set_cursor_visible(true);
  EXPECT_EQ(frame(r, s), "Q?<0,3><cnorm>");  // a blank over a blank is not sent
  s.put_text("y");
  // Hidden while cells change, shown again at the new position.
  EXPECT_EQ(frame(r, s), "<civis>y<cnorm>");
  s.set_cursor_visible(false);
  s.end_line();
  EXPECT_EQ(frame(r, s), "<1,0><civis>");
}

TEST(FrameRenderer, ScrollingRedrawsTheRowsThatChanged) {
  FrameRenderer r(test_caps(), 25, 80);
  TextScreen s;
  for (int i = 0; i < 24; ++i) {
    s.put_item(std::string(1, static_cast<char>('a' + i)));
    s.end_line();
  }
  frame(r, s);
  s.put_item("z");
  s.end_line();  // scrolls once more
  const std::string out = frame(r, s);
  EXPECT_EQ(out.substr(0, 6), "<0,0>c");
  EXPECT_NE(out.find("<22,0>z"), std::string::npos);
  EXPECT_EQ(out.substr(out.size() - 6), "<23,0>");
}

TEST(FrameRenderer, TheLastFrameLeavesTheCursorAtColumnOneOfTheRowBelow) {
  const struct {
    const char* what;
    int terminal_rows;
    bool on_row_24;  // the open row is the scroll area's last
    std::string bytes;
  } cases[] = {
      {"below, on the screen", 25, false, "<3,0>"},
      {"below row 24 on 25 rows: row 25", 25, true, "<24,0>"},
      {"below the terminal's last row: a line end there", 24, true, "<23,0>\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    FrameRenderer r(test_caps(), c.terminal_rows, 80);
    TextScreen s;
    for (int i = 0; i < (c.on_row_24 ? 23 : 2); ++i) s.end_line();
    s.put_item("doing file 5 ");
    frame(r, s);
    EXPECT_EQ(last_frame(r, s), c.bytes);
    EXPECT_EQ(r.cursor_column(), 0);
  }
  // After a line end the cursor already stands there.
  FrameRenderer r(test_caps(), 24, 80);
  TextScreen s;
  s.put_item("answered");
  s.end_line();
  frame(r, s);
  EXPECT_EQ(last_frame(r, s), "");
}

TEST(FrameRenderer, SmallTerminalFollowsTheOutputPosition) {
  FrameRenderer r(test_caps(), 10, 80);
  TextScreen s;
  for (int i = 0; i < 15; ++i) {
    s.put_item("row" + std::to_string(i + 1));
    s.end_line();
  }
  s.put_item("now");
  const std::string out = frame(r, s);
  // Output position on model row 16: the view shows rows 7-16.
  EXPECT_EQ(out.substr(0, 17), "<sgr0><clear>row7");
  EXPECT_EQ(out.find("row6"), std::string::npos);
  EXPECT_NE(out.find("<9,0>now"), std::string::npos);
  EXPECT_EQ(r.cursor_row(), 9);
  EXPECT_EQ(r.cursor_column(), 3);
}

TEST(FrameRenderer, NarrowTerminalIsClippedFollowsTheOutputPositionAndResizeRepaintsAll) {
  FrameRenderer r(test_caps(), 25, 30);
  TextScreen s(40);
  s.put_item(std::string(35, 'n'));
  s.end_line();
  std::string out = frame(r, s);
  EXPECT_NE(out.find(std::string(30, 'n')), std::string::npos);
  EXPECT_EQ(out.find(std::string(31, 'n')), std::string::npos);
  // A question whose "? " ends past the terminal's last column: every row
  // is shown from column 2, the cursor in the last column.
  s.put_text(std::string(28, 'p') + "? ");
  s.set_cursor_visible(true);
  EXPECT_EQ(frame(r, s), std::string(27, 'p') + "?<1,29><cnorm>");  // the cursor stood at row 1, column 0
  s.put_text("a");
  EXPECT_EQ(frame(r, s), "<civis><1,26>? a<cnorm>");
  r.resize(25, 40);
  out = frame(r, s);
  EXPECT_EQ(out.substr(0, 16), "<sgr0><home><ed>");
  EXPECT_NE(out.find(std::string(35, 'n')), std::string::npos);
}

// A terminal as xterm and VTE-based ones keep their scrollback, for the
// test capabilities: a line feed on the last row moves the top row into the
// scrollback; made shorter, the rows above the cursor that no longer fit go
// there; made taller, saved lines come back into view at the top, the rows
// below moving down, as far as there are any. `clear` saves nothing.
struct ScrollbackTerminal {
  explicit ScrollbackTerminal(int rows_in) : rows(rows_in), screen(static_cast<std::size_t>(rows_in)) {}
  int rows;
  std::vector<std::string> screen;
  std::vector<std::string> scrollback;
  int row = 0, column = 0;

  void line_feed() {
    if (row + 1 < rows) {
      ++row;
      return;
    }
    scrollback.push_back(screen.front());
    screen.erase(screen.begin());
    screen.emplace_back();
  }
  void erase_from(int r, int c) {
    screen[static_cast<std::size_t>(r)].resize(static_cast<std::size_t>(c));
    for (auto i = static_cast<std::size_t>(r) + 1; i < screen.size(); ++i) screen[i].clear();
  }
  void feed(const std::string& bytes) {
    for (std::size_t i = 0; i < bytes.size(); ++i) {
      const char c = bytes[i];
      if (c == '<') {
        const std::size_t end = bytes.find('>', i);
        const std::string cap = bytes.substr(i + 1, end - i - 1);
        i = end;
        if (cap == "clear") {
          erase_from(0, 0);
          row = column = 0;
        } else if (cap == "home") {
          row = column = 0;
        } else if (cap == "ed") {
          erase_from(row, column);
        } else if (const auto comma = cap.find(','); comma != std::string::npos) {
          row = std::stoi(cap.substr(0, comma));
          column = std::stoi(cap.substr(comma + 1));
        }
      } else if (c == '\n') {
        line_feed();
      } else if (c == '\r') {
        column = 0;
      } else {
        std::string& r = screen[static_cast<std::size_t>(row)];
        if (r.size() <= static_cast<std::size_t>(column)) r.resize(static_cast<std::size_t>(column) + 1, ' ');
        r[static_cast<std::size_t>(column++)] = c;
      }
    }
  }
  void resize(int new_rows) {
    for (; row >= new_rows; --row) {
      scrollback.push_back(screen.front());
      screen.erase(screen.begin());
    }
    if (new_rows < static_cast<int>(screen.size())) screen.resize(static_cast<std::size_t>(new_rows));
    for (; static_cast<int>(screen.size()) < new_rows;) {
      if (scrollback.empty()) {
        screen.emplace_back();
      } else {
        screen.insert(screen.begin(), scrollback.back());
        scrollback.pop_back();
        ++row;
      }
    }
    rows = new_rows;
  }
};

TEST(FrameRenderer, AWindowMadeShorterThenTallerKeepsTheUsersEarlierLines) {
  // `seq 101 130` and the command line, then the program: the lines that
  // scrolled off are the user's history. The window made shorter pushes the
  // program's top rows up; made taller again, the terminal brings them and
  // some of the user's lines back into view, and the repaint must not
  // erase those.
  ScrollbackTerminal t(25);
  t.feed("$ seq 101 130\r\n");
  for (int n = 101; n <= 130; ++n) t.feed(std::to_string(n) + "\r\n");
  t.feed("$ sumcheck");
  const std::vector<std::string> history = t.scrollback;
  ASSERT_EQ(history.size(), 7u);  // the command line and 101 to 106
  FrameRenderer r(test_caps(), 25, 80);
  TextScreen s;
  for (int i = 1; i <= 20; ++i) {
    s.put_item("row" + std::to_string(i));
    s.end_line();
  }
  t.feed(frame(r, s));
  for (const int rows : {12, 25, 8, 20, 30, 25}) {
    SCOPED_TRACE(std::to_string(rows) + " rows");
    t.resize(rows);
    r.resize(rows, 80);
    t.feed(frame(r, s));
    // The user's lines first in the scrollback, whole and in order.
    ASSERT_GE(t.scrollback.size(), history.size());
    EXPECT_TRUE(std::equal(history.begin(), history.end(), t.scrollback.begin()));
    // And the program's screen as the model has it: its newest rows at
    // the window's top when it has fewer than 21.
    const int first = std::max(0, 21 - rows);
    for (int row = 0; row + first < 20 && row < rows; ++row) {
      EXPECT_EQ(t.screen[static_cast<std::size_t>(row)], "row" + std::to_string(row + first + 1)) << row;
    }
  }
}

}  // namespace
}  // namespace sumcheck
