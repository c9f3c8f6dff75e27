// The machine the program runs on: which display and which key source fit
// standard input and output, set up and given back.
#pragma once

#include <memory>
#include <optional>

#include "console/display.h"
#include "console/key_source.h"
#include "console/text_screen.h"
#include "platform/terminal_caps.h"

namespace sumcheck {

class Platform {
 public:
  // Looks at the descriptors and the terminal's description. The terminal
  // display needs stdout to be a terminal that can address the cursor; keys
  // are read raw whenever stdin is a terminal.
  Platform(int in_fd, int out_fd);
  // Gives the terminal back, if it was not already.
  ~Platform();
  Platform(const Platform&) = delete;
  Platform& operator=(const Platform&) = delete;

  // 80 on a terminal of at least 80 columns at start (and off a terminal),
  // else 40; it never changes while the program runs.
  int screen_width() const { return width_; }

  // Makes the display and the key source for `screen`.
  void attach(TextScreen& screen);
  Display& display() { return *display_; }
  KeySource& keys() { return *keys_; }

 private:
  int in_fd_;
  int out_fd_;
  std::optional<TerminalDescription> terminal_;
  int rows_ = 25;
  int columns_ = 80;
  int width_ = 80;
  std::unique_ptr<Display> display_;
  std::unique_ptr<KeySource> keys_;
};

}  // namespace sumcheck
