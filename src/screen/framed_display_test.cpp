#include "screen/framed_display.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "screen/text_screen.h"

namespace sumcheck {
namespace {

// Keeps a log of what the schedule asked of it.
class LoggingDisplay : public FramedDisplay {
 public:
  ~LoggingDisplay() override { give_back(); }
  std::string log;
  bool refuse = false;

 private:
  bool draw(const TextScreen&, bool last) override {
    log += refuse ? "refused " : last ? "last frame " : "frame ";
    return !refuse;
  }
  void follow_size() override { log += "size "; }
  void release() override { log += "released "; }
};

TEST(FramedDisplay, FramesComeWhenTheMomentCallsForThem) {
  TextScreen screen;
  LoggingDisplay d;
  d.update(screen, Moment::Busy);  // the first frame is always due
  screen.put_item("a");
  d.update(screen, Moment::Busy);  // coalesced: a frame came just now
  d.update(screen, Moment::BeforeRead);
  d.update(screen, Moment::BeforeRead);  // nothing changed since
  EXPECT_EQ(d.log, "frame frame ");
  std::this_thread::sleep_for(kFrameInterval + std::chrono::milliseconds(5));
  d.update(screen, Moment::Busy);  // nothing changed
  screen.put_item("b");
  d.update(screen, Moment::Busy);
  d.update(screen, Moment::BeforeWait);  // exact before a wait, changed or not
  d.update(screen, Moment::Repaint);
  EXPECT_EQ(d.log, "frame frame frame frame size frame ");
}

TEST(FramedDisplay, AFrameTheDeviceRefusedIsDueAgainAndTheEndGivesTheDeviceBackOnce) {
  TextScreen screen;
  LoggingDisplay d;
  d.refuse = true;
  d.update(screen, Moment::BeforeRead);
  d.refuse = false;
  d.update(screen, Moment::BeforeRead);  // not shown yet: drawn again
  d.update(screen, Moment::End);
  d.update(screen, Moment::BeforeWait);  // given back: nothing more
  EXPECT_EQ(d.log, "refused frame last frame released ");
}

}  // namespace
}  // namespace sumcheck
