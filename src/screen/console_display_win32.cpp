/*
 * Draws the screen model into a Win32 console buffer. A diff against the last frame yields runs of
 * changed cells, each written as one block; the cursor is then placed, shown or hidden only where
 * that differs from what was last set. Taking the window resets the diff and the remembered
 * cursor, so construction and a resize both lead to a full redraw. A frame is drawn under the
 * session's lock and ends by recording the cursor's place there.
 */
#include "screen/console_display_win32.h"

#include <string_view>

#include "os/console_session_win32.h"
#include "screen/text_screen.h"

namespace sumcheck {

int console_window_columns(HANDLE out) {
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (out == nullptr || !::GetConsoleScreenBufferInfo(out, &info)) return 0;
  // Both edges are inclusive: Left 0 and Right 79 make 80 columns.
  return info.srWindow.Right - info.srWindow.Left + 1;
}

ConsoleDisplay::ConsoleDisplay(HANDLE out) : out_(out) {
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (::GetConsoleScreenBufferInfo(out_, &info)) attributes_ = info.wAttributes;
  CONSOLE_CURSOR_INFO cursor{};
  if (::GetConsoleCursorInfo(out_, &cursor)) cursor_size_ = cursor.dwSize;
  take_window();
}

ConsoleDisplay::~ConsoleDisplay() {
  give_back();
}

void ConsoleDisplay::follow_size() {
  take_window();
}

void ConsoleDisplay::take_window() {
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (!::GetConsoleScreenBufferInfo(out_, &info)) return;
  left_ = info.srWindow.Left;
  top_ = info.srWindow.Top;
  diff_.reset(info.srWindow.Bottom - info.srWindow.Top + 1, info.srWindow.Right - info.srWindow.Left + 1);
  // Neither value matches a real state, so the next frame sets both.
  cursor_shown_ = -1;
  cursor_ = COORD{-1, -1};
}

bool ConsoleDisplay::draw(const TextScreen& screen, bool last) {
  const console_session::FrameLock lock;
  if (!lock) return false;  // the console was given back (Ctrl-C): nothing more is drawn
  if (last) diff_.follow_end();
  if (diff_.take_clear()) {
    // The whole window, as the program found it, becomes blank.
    const auto columns = static_cast<DWORD>(diff_.device_columns());
    // Row by row, since the buffer can be wider than the window and one long fill would run into
    // cells beside it.
    for (int r = 0; r < diff_.device_rows(); ++r) {
      const COORD at{left_, static_cast<SHORT>(top_ + r)};
      DWORD done = 0;
      ::FillConsoleOutputCharacterW(out_, L' ', columns, at, &done);
      ::FillConsoleOutputAttribute(out_, attributes_, columns, at, &done);
    }
  }
  CHAR_INFO cells[TextScreen::kMaxWidth];
  diff_.diff(screen, false, [&](const ScreenDiff::Run& run) {
    const auto length = static_cast<SHORT>(run.text.size());
    for (SHORT i = 0; i < length; ++i) {
      // Without the unsigned step a signed char would be sign-extended: 0xE9 would become 0xFFE9,
      // not 0x00E9.
      cells[i].Char.UnicodeChar = static_cast<unsigned char>(run.text[static_cast<std::size_t>(i)]);
      cells[i].Attributes = attributes_;
    }
    const auto left = static_cast<SHORT>(left_ + run.column);
    const auto row = static_cast<SHORT>(top_ + run.row);
    SMALL_RECT area{left, row, static_cast<SHORT>(left + length - 1), row};
    ::WriteConsoleOutputW(out_, cells, COORD{length, 1}, COORD{0, 0}, &area);
  });
  COORD at{static_cast<SHORT>(left_ + diff_.cursor_column(screen)),
           static_cast<SHORT>(top_ + diff_.cursor_row(screen))};
  if (at.X != cursor_.X || at.Y != cursor_.Y) {
    ::SetConsoleCursorPosition(out_, at);
    cursor_ = at;
  }
  if (last && diff_.end_below(screen)) {
    // The row below the window's last: a line end written there moves on
    // to it, scrolling the buffer when the window is at its bottom.
    DWORD written = 0;
    ::WriteConsoleW(out_, L"\n", 1, &written, nullptr);
    CONSOLE_SCREEN_BUFFER_INFO info{};
    // Read back, not computed: after a scroll at buffer row 23 the cursor is still on 23, not 24.
    if (::GetConsoleScreenBufferInfo(out_, &info)) at = info.dwCursorPosition;
    cursor_ = at;
  }
  const int want_shown = screen.cursor_visible() ? 1 : 0;
  if (want_shown != cursor_shown_) {
    const CONSOLE_CURSOR_INFO cursor{cursor_size_, want_shown == 1};
    ::SetConsoleCursorInfo(out_, &cursor);
    cursor_shown_ = want_shown;
  }
  console_session::set_cursor_home(at);
  return true;
}

void ConsoleDisplay::release() {
  console_session::restore();
}

}  // namespace sumcheck
