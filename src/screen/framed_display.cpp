/*
 * Maps each moment the program reports to a frame or to nothing, comparing the screen's generation
 * with the last one shown so that Busy and BeforeRead skip an unchanged screen.
 */
#include "screen/framed_display.h"

#include "screen/text_screen.h"

namespace sumcheck {

void FramedDisplay::frame(const TextScreen& screen, bool last) {
  const bool shown = draw(screen, last);
  // Stamped even for a refused frame, so Busy retries still wait out kFrameInterval; the old
  // generation keeps the screen counted as changed.
  last_frame_ = std::chrono::steady_clock::now();
  if (shown) drawn_generation_ = screen.generation();
}

void FramedDisplay::update(TextScreen& screen, Moment moment) {
  if (given_back_) return;
  const bool changed = screen.generation() != drawn_generation_;
  switch (moment) {
    case Moment::Busy:
      if (changed && std::chrono::steady_clock::now() - last_frame_ >= kFrameInterval) frame(screen);
      break;
    case Moment::BeforeRead:
      if (changed) frame(screen);
      break;
    case Moment::BeforeWait: frame(screen); break;
    case Moment::Repaint:
      follow_size();
      frame(screen);
      break;
    case Moment::End:
      frame(screen, true);
      give_back();
      break;
  }
}

void FramedDisplay::give_back() {
  if (given_back_) return;
  given_back_ = true;
  release();
}

}  // namespace sumcheck
