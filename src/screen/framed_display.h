// A display that shows the screen model as frames: while the program works
// at most one frame per kFrameInterval; before a read that may stall the
// model as it stands, if it changed; before every wait for a key exactly;
// everything again when the device asks (a resize, a resume); the last
// frame at the end, which leaves the cursor at column 1 of the row below
// the last one written (where whatever runs next goes on), then the device
// given back, once. The terminal and the Windows console each draw a frame
// their own way.
#pragma once

#include <chrono>
#include <cstdint>

#include "screen/display.h"

namespace sumcheck {

class FramedDisplay : public Display {
 public:
  void update(TextScreen& screen, Moment moment) final;

 protected:
  // Draws one frame; false when the device did not take it whole, which
  // then does not count as shown. The `last` frame leaves the cursor where
  // whatever runs after the program goes on (ScreenDiff::follow_end).
  virtual bool draw(const TextScreen& screen, bool last) = 0;
  // Takes the device's size as it is now; the next frame draws everything.
  virtual void follow_size() = 0;
  // Gives the device back as the program found it.
  virtual void release() = 0;
  // Releases the device once; a display's destructor calls it, since a base
  // class's cannot.
  void give_back();

 private:
  void frame(const TextScreen& screen, bool last = false);

  std::chrono::steady_clock::time_point last_frame_{};
  std::uint64_t drawn_generation_ = ~std::uint64_t{0};
  bool given_back_ = false;
};

}  // namespace sumcheck
