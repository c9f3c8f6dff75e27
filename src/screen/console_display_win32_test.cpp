#include "screen/console_display_win32.h"

#include <gtest/gtest.h>

#include <string>

#include "os/console_session_win32.h"
#include "os/unique_handle_win32.h"
#include "screen/text_screen.h"

namespace sumcheck {
namespace {

// The test's console: its screen buffer and window set to a known size,
// every cell filled with '~' first, so that what the display writes, and
// what it leaves alone, can be read back.
class ConsoleScreen : public ::testing::Test {
 protected:
  void SetUp() override {
    out_.reset(::CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                             nullptr, OPEN_EXISTING, 0, nullptr));
    ASSERT_TRUE(out_) << "needs a console";
    in_.reset(::CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                            nullptr, OPEN_EXISTING, 0, nullptr));
    ASSERT_TRUE(in_);
    ASSERT_TRUE(::GetConsoleCursorInfo(out_.get(), &cursor_at_start_));
    ASSERT_TRUE(::GetConsoleMode(in_.get(), &mode_at_start_));
  }
  void TearDown() override {
    ::SetConsoleCursorInfo(out_.get(), &cursor_at_start_);
    ::SetConsoleMode(in_.get(), mode_at_start_);
    out_.reset();
    in_.reset();
  }
  // A buffer of `buffer_rows` and a window of `columns` x `rows` whose top
  // row is `top`.
  void shape(SHORT columns, SHORT rows, SHORT buffer_rows, SHORT top) {
    SMALL_RECT small{0, 0, 0, 0};
    ::SetConsoleWindowInfo(out_.get(), TRUE, &small);
    ASSERT_TRUE(::SetConsoleScreenBufferSize(out_.get(), COORD{columns, buffer_rows}));
    SMALL_RECT window{0, top, static_cast<SHORT>(columns - 1), static_cast<SHORT>(top + rows - 1)};
    ASSERT_TRUE(::SetConsoleWindowInfo(out_.get(), TRUE, &window));
    CONSOLE_SCREEN_BUFFER_INFO info{};
    ASSERT_TRUE(::GetConsoleScreenBufferInfo(out_.get(), &info));
    ASSERT_EQ(info.srWindow.Top, top);
    ASSERT_EQ(info.srWindow.Bottom - info.srWindow.Top + 1, rows);
    ASSERT_EQ(info.srWindow.Right - info.srWindow.Left + 1, columns);
    DWORD done = 0;
    ::FillConsoleOutputCharacterW(out_.get(), L'~', static_cast<DWORD>(columns * buffer_rows), COORD{0, 0},
                                  &done);
    ::FillConsoleOutputAttribute(out_.get(), 0x07, static_cast<DWORD>(columns * buffer_rows), COORD{0, 0},
                                 &done);
    columns_ = columns;
  }
  // A buffer row as it stands, trailing blanks removed.
  std::string row(int buffer_row) const {
    CHAR_INFO cells[200];
    SMALL_RECT area{0, static_cast<SHORT>(buffer_row), static_cast<SHORT>(columns_ - 1),
                    static_cast<SHORT>(buffer_row)};
    ::ReadConsoleOutputW(out_.get(), cells, COORD{columns_, 1}, COORD{0, 0}, &area);
    std::string s;
    for (SHORT i = 0; i < columns_; ++i) s += static_cast<char>(cells[i].Char.UnicodeChar);
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
  }
  COORD cursor() const {
    CONSOLE_SCREEN_BUFFER_INFO info{};
    ::GetConsoleScreenBufferInfo(out_.get(), &info);
    return info.dwCursorPosition;
  }
  bool cursor_shown() const {
    CONSOLE_CURSOR_INFO c{};
    ::GetConsoleCursorInfo(out_.get(), &c);
    return c.bVisible != FALSE;
  }
  UniqueHandle out_;
  UniqueHandle in_;
  CONSOLE_CURSOR_INFO cursor_at_start_{};
  DWORD mode_at_start_ = 0;
  SHORT columns_ = 80;
};

TEST_F(ConsoleScreen, TheModelsRowsAtTheTopOfTheWindowAndTheCursorAtTheOutputPosition) {
  shape(80, 30, 60, 10);  // a window of 30 rows from buffer row 10
  console_session::begin(in_.get(), out_.get());
  TextScreen screen(80);
  ConsoleDisplay display(out_.get());
  screen.put_text("This program will check your files to make sure they are OK");
  screen.end_line();
  screen.set_position(25, 78);
  screen.put_text("ab");  // the bottom-right cell too
  screen.set_position(3, 5);
  display.update(screen, Moment::BeforeWait);
  EXPECT_EQ(row(9), std::string(80, '~'));  // above the window: untouched
  EXPECT_EQ(row(10), "This program will check your files to make sure they are OK");
  EXPECT_EQ(row(11), "");
  EXPECT_EQ(row(34), std::string(77, ' ') + "ab");  // model row 25
  EXPECT_EQ(row(35), "");                           // the rest of the window: blank
  EXPECT_EQ(row(39), "");
  EXPECT_EQ(row(40), std::string(80, '~'));  // below the window: untouched
  EXPECT_EQ(cursor().X, 4);
  EXPECT_EQ(cursor().Y, 12);
  EXPECT_FALSE(cursor_shown());  // hidden from the start
  screen.set_cursor_visible(true);
  display.update(screen, Moment::BeforeWait);
  EXPECT_TRUE(cursor_shown());
  console_session::restore();
}

TEST_F(ConsoleScreen, OnlyChangedCellsAreWrittenUntilARepaint) {
  shape(80, 25, 25, 0);
  console_session::begin(in_.get(), out_.get());
  TextScreen screen(80);
  ConsoleDisplay display(out_.get());
  screen.put_text("Processing Sumchecks now");
  display.update(screen, Moment::BeforeWait);
  // Something else writes into the console behind the display's back.
  DWORD done = 0;
  ::WriteConsoleOutputCharacterW(out_.get(), L"#", 1, COORD{0, 0}, &done);
  ::WriteConsoleOutputCharacterW(out_.get(), L"#", 1, COORD{40, 5}, &done);
  screen.set_position(1, 1);
  screen.put_text("doing");
  for (int i = 0; i < 50; ++i) display.update(screen, Moment::Busy);
  display.update(screen, Moment::BeforeWait);
  EXPECT_EQ(row(0), "doingssing Sumchecks now");  // the changed cells, the '#' among them
  EXPECT_EQ(row(5), std::string(40, ' ') + "#");  // an unchanged cell is not written again
  display.update(screen, Moment::Repaint);
  EXPECT_EQ(row(5), "");
  console_session::restore();
}

TEST_F(ConsoleScreen, FortyColumnsAndAWindowOfFewerRowsFollowingTheOutputPosition) {
  shape(40, 20, 20, 0);
  console_session::begin(in_.get(), out_.get());
  TextScreen screen(40);
  ConsoleDisplay display(out_.get());
  for (int r = 1; r <= 24; ++r) {
    screen.put_text("row " + std::to_string(r));
    screen.end_line();
  }
  screen.put_text("HIT ENTER? ");
  display.update(screen, Moment::BeforeWait);
  EXPECT_EQ(row(19), "HIT ENTER?");  // the newest rows stay in view
  EXPECT_EQ(row(18), "row 24");
  EXPECT_EQ(cursor().Y, 19);
  EXPECT_EQ(cursor().X, 11);
  console_session::restore();
}

TEST_F(ConsoleScreen, TheEndKeepsTheScreenAndGivesTheModesAndTheCursorBack) {
  shape(80, 25, 25, 0);
  CONSOLE_CURSOR_INFO thin{10, TRUE};
  ASSERT_TRUE(::SetConsoleCursorInfo(out_.get(), &thin));
  const DWORD mode = ENABLE_PROCESSED_INPUT | ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT | ENABLE_MOUSE_INPUT;
  ASSERT_TRUE(::SetConsoleMode(in_.get(), mode));
  console_session::begin(in_.get(), out_.get());
  ASSERT_TRUE(console_session::enter_key_mode());
  DWORD keyed = 0;
  ::GetConsoleMode(in_.get(), &keyed);
  EXPECT_EQ(keyed & (ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT | ENABLE_MOUSE_INPUT), 0u);
  EXPECT_NE(keyed & ENABLE_WINDOW_INPUT, 0u);
  EXPECT_NE(keyed & ENABLE_PROCESSED_INPUT, 0u);  // Ctrl-C stays a signal
  {
    TextScreen screen(80);
    ConsoleDisplay display(out_.get());
    screen.put_text("Were all done!!!");
    screen.end_line();
    display.update(screen, Moment::Busy);
    display.update(screen, Moment::End);
  }
  EXPECT_EQ(row(0), "Were all done!!!");
  EXPECT_EQ(cursor().Y, 1);
  EXPECT_EQ(cursor().X, 0);
  CONSOLE_CURSOR_INFO after{};
  ::GetConsoleCursorInfo(out_.get(), &after);
  EXPECT_EQ(after.dwSize, 10u);
  EXPECT_TRUE(after.bVisible);
  DWORD restored = 0;
  ::GetConsoleMode(in_.get(), &restored);
  EXPECT_EQ(restored & (ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT | ENABLE_MOUSE_INPUT | ENABLE_WINDOW_INPUT),
            mode & (ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT | ENABLE_MOUSE_INPUT | ENABLE_WINDOW_INPUT));
}

TEST_F(ConsoleScreen, TheEndLeavesTheCursorAtColumnOneOfTheRowBelowTheLastOneWritten) {
  const struct {
    const char* what;
    SHORT rows, buffer_rows;
    int full_rows;     // rows of the model written before the one left open
    int open_row;      // the buffer row that ends up holding it
    SHORT cursor_row;  // the cursor's buffer row at the end
  } cases[] = {
      {"a row left open on row 3", 25, 25, 2, 2, 3},
      {"on row 24 of a window of 25: row 25", 25, 25, 23, 23, 24},
      {"on the last row of the window, the buffer's too: the buffer scrolls", 24, 24, 23, 22, 23},
      {"on the last row of the window, with buffer rows below it", 24, 40, 23, 23, 24},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    shape(80, c.rows, c.buffer_rows, 0);
    console_session::begin(in_.get(), out_.get());
    {
      TextScreen screen(80);
      ConsoleDisplay display(out_.get());
      for (int r = 0; r < c.full_rows; ++r) screen.end_line();
      screen.put_text("doing file 5  of  21  percent file done  3 ");
      display.update(screen, Moment::Busy);
      display.update(screen, Moment::End);
    }
    EXPECT_EQ(row(c.open_row), "doing file 5  of  21  percent file done  3");
    EXPECT_EQ(cursor().X, 0);
    EXPECT_EQ(cursor().Y, c.cursor_row);
    EXPECT_TRUE(cursor_shown());
  }
}

// Ctrl-Break and the closing of the window cannot be sent under Wine; the
// handler that every such event reaches is called as the system would.
TEST_F(ConsoleScreen, EveryConsoleEventGivesTheConsoleBackAndDrawsNothingMore) {
  for (const DWORD event :
       {CTRL_C_EVENT, CTRL_BREAK_EVENT, CTRL_CLOSE_EVENT, CTRL_LOGOFF_EVENT, CTRL_SHUTDOWN_EVENT}) {
    SCOPED_TRACE(event);
    shape(80, 25, 25, 0);
    console_session::begin(in_.get(), out_.get());
    ASSERT_TRUE(console_session::enter_key_mode());
    TextScreen screen(80);
    ConsoleDisplay display(out_.get());
    screen.put_text("doing file 3  of  21");
    display.update(screen, Moment::BeforeWait);
    ASSERT_FALSE(cursor_shown());
    console_session::give_back_for(event);  // the handler then ends the program
    EXPECT_TRUE(cursor_shown());
    EXPECT_EQ(cursor().X, 20);
    DWORD mode = 0;
    ::GetConsoleMode(in_.get(), &mode);
    EXPECT_EQ(mode & ENABLE_WINDOW_INPUT, mode_at_start_ & ENABLE_WINDOW_INPUT);
    screen.put_text(" more");
    display.update(screen, Moment::BeforeWait);
    EXPECT_EQ(row(0), "doing file 3  of  21");
  }
}

}  // namespace
}  // namespace sumcheck
