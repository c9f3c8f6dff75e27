// What the system needs of a display: to be shown the screen model.
#pragma once

#include <chrono>

namespace sumcheck {

class TextScreen;

// Busy updates may be coalesced to one frame per this interval; whoever
// waits longer than this on something other than a key shows the screen
// first.
inline constexpr std::chrono::milliseconds kFrameInterval{25};

enum class Moment {
  Busy,        // the model changed while the program works; may be coalesced
  BeforeRead,  // the program is about to read a file or wait for a printer, which may stall:
               // show the screen as it stands (a line-by-line display writes no row before it
               // is done)
  BeforeWait,  // the program is about to wait for a key: show it exactly
  Repaint,     // the display was resized or the program resumed: draw everything again now
  End,         // the program ends: show it exactly and give the device back
};

class Display {
 public:
  virtual ~Display() = default;
  // The screen is passed mutable so that a line-by-line display can take the
  // model's line log; a display never changes cells or the position.
  virtual void update(TextScreen& screen, Moment moment) = 0;
};

}  // namespace sumcheck
