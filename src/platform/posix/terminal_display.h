// The screen model on a real terminal: one write per frame holding only the
// cells that changed; frames coalesced while the program works, exact
// before every wait and at the end; everything drawn again when the
// terminal asks for it; the terminal given back on every end.
#pragma once

#include <cstdint>
#include <string>

#include "platform/posix/fd_sink.h"
#include "platform/posix/frame_renderer.h"
#include "ports/display.h"

namespace sumcheck {

class TerminalDisplay : public Display {
 public:
  // Frames at most this often while the program works.
  static constexpr long long kFrameIntervalNs = std::chrono::nanoseconds(kFrameInterval).count();

  TerminalDisplay(FdSink& out, TerminalCaps caps, int rows, int columns);
  ~TerminalDisplay() override;
  TerminalDisplay(const TerminalDisplay&) = delete;
  TerminalDisplay& operator=(const TerminalDisplay&) = delete;

  void update(TextScreen& screen, Moment moment) override;

 private:
  void frame(const TextScreen& screen);
  void follow_size();  // the terminal's size now; the next frame draws everything
  void give_back();

  FdSink& out_;
  FrameRenderer renderer_;
  std::string bytes_;
  long long last_frame_ns_ = 0;
  std::uint64_t drawn_generation_ = ~std::uint64_t{0};
  bool given_back_ = false;
};

}  // namespace sumcheck
