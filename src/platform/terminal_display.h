// The screen model on a real terminal: one write per frame holding only the
// cells that changed; frames coalesced while the program works, exact
// before every wait and at the end; the terminal given back on every end.
#pragma once

#include <string>

#include "console/display.h"
#include "platform/frame_renderer.h"

namespace sumcheck {

class TerminalDisplay : public Display {
 public:
  // Frames at most this often while the program works.
  static constexpr long long kFrameIntervalNs = 25'000'000;

  TerminalDisplay(int out_fd, TerminalCaps caps, int rows, int columns);
  ~TerminalDisplay() override;
  TerminalDisplay(const TerminalDisplay&) = delete;
  TerminalDisplay& operator=(const TerminalDisplay&) = delete;

  void update(TextScreen& screen, Moment moment) override;
  // The terminal was resized or resumed: draw everything again at once.
  void repaint();

 private:
  void frame(const TextScreen& screen);
  void follow_size();  // the terminal's size now; the next frame draws everything
  void give_back();

  int fd_;
  FrameRenderer renderer_;
  std::string out_;
  long long last_frame_ns_ = 0;
  std::uint64_t drawn_generation_ = ~std::uint64_t{0};
  const TextScreen* last_screen_ = nullptr;
  bool given_back_ = false;
};

}  // namespace sumcheck
