// The screen model in a Windows console: the 25 rows at the top left of
// the window, written cell by cell into the screen buffer, only the cells
// that changed (when frames come: FramedDisplay); the cursor placed, shown
// and hidden with the console's own calls. The last screen stays in the
// window when the program ends, the cursor at column 1 of the row below
// the last one written.
#pragma once

#include <windows.h>

#include "screen/framed_display.h"
#include "screen/screen_diff.h"

namespace sumcheck {

class ConsoleDisplay : public FramedDisplay {
 public:
  // `out` is a console screen buffer; its attributes at start are the
  // normal attribute of every cell written.
  explicit ConsoleDisplay(HANDLE out);
  ~ConsoleDisplay() override;
  ConsoleDisplay(const ConsoleDisplay&) = delete;
  ConsoleDisplay& operator=(const ConsoleDisplay&) = delete;

 private:
  bool draw(const TextScreen& screen, bool last) override;
  void follow_size() override;
  void take_window();  // the window's place and size now; the next frame draws everything
  void release() override;

  HANDLE out_;
  WORD attributes_ = 0x07;  // light grey on black unless the console says otherwise
  DWORD cursor_size_ = 25;
  SHORT left_ = 0;  // the window's top left cell in the buffer
  SHORT top_ = 0;
  ScreenDiff diff_{25, 80};
  int cursor_shown_ = -1;  // -1 unknown, 0 hidden, 1 shown
  COORD cursor_{-1, -1};
};

// The width of the console window of `out`, or 0 when it is no console.
int console_window_columns(HANDLE out);

}  // namespace sumcheck
