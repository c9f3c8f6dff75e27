// The screen model in a Windows console: the 25 rows at the top left of
// the window, written cell by cell into the screen buffer, only the cells
// that changed; frames coalesced while the program works, exact before
// every wait and at the end; everything drawn again when the window
// changes; the cursor placed, shown and hidden with the console's own
// calls. The last screen stays in the window when the program ends.
#pragma once

#include <windows.h>

#include <cstdint>

#include "platform/screen_diff.h"
#include "ports/display.h"

namespace sumcheck {

class ConsoleDisplay : public Display {
 public:
  // Frames at most this often while the program works.
  static constexpr ULONGLONG kFrameIntervalMs = 25;

  // `out` is a console screen buffer; its attributes at start are the
  // normal attribute of every cell written.
  explicit ConsoleDisplay(HANDLE out);
  ~ConsoleDisplay() override;
  ConsoleDisplay(const ConsoleDisplay&) = delete;
  ConsoleDisplay& operator=(const ConsoleDisplay&) = delete;

  void update(TextScreen& screen, Moment moment) override;

 private:
  void follow_window();  // the window's place and size now; the next frame draws everything
  void frame(const TextScreen& screen);
  void give_back();

  HANDLE out_;
  WORD attributes_ = 0x07;  // light grey on black unless the console says otherwise
  DWORD cursor_size_ = 25;
  SHORT left_ = 0;  // the window's top left cell in the buffer
  SHORT top_ = 0;
  ScreenDiff diff_{25, 80};
  int cursor_shown_ = -1;  // -1 unknown, 0 hidden, 1 shown
  COORD cursor_{-1, -1};
  ULONGLONG last_frame_ms_ = 0;
  std::uint64_t drawn_generation_ = ~std::uint64_t{0};
  bool given_back_ = false;
};

// The width of the console window of `out`, or 0 when it is no console.
int console_window_columns(HANDLE out);

}  // namespace sumcheck
