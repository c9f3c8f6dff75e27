// The screen model on a real terminal: one write per frame holding only the
// cells that changed (when frames come: FramedDisplay); the terminal given
// back on every end.
#pragma once

#include <string>

#include "screen/frame_renderer.h"
#include "screen/framed_display.h"
#include "screen/output_sink.h"

namespace sumcheck {

class TerminalDisplay : public FramedDisplay {
 public:
  // Frames go to `out`; `tty_fd` is the terminal whose size they follow.
  TerminalDisplay(OutputSink& out, int tty_fd, TerminalCaps caps, int rows, int columns);
  ~TerminalDisplay() override;
  TerminalDisplay(const TerminalDisplay&) = delete;
  TerminalDisplay& operator=(const TerminalDisplay&) = delete;

 private:
  bool draw(const TextScreen& screen, bool last) override;
  void follow_size() override;
  void release() override;

  OutputSink& out_;
  int tty_fd_;
  FrameRenderer renderer_;
  std::string bytes_;
};

}  // namespace sumcheck
