#include "screen/terminal_display_posix.h"

#include <gtest/gtest.h>

#include <string>

#include "screen/text_screen.h"

namespace sumcheck {
namespace {

// A device that refuses the writes it is told to, and keeps the rest.
class RefusingSink : public OutputSink {
 public:
  bool write_all(std::string_view bytes) override {
    if (refuse > 0) {
      --refuse;
      return false;
    }
    written.append(bytes);
    return true;
  }
  int refuse = 0;
  std::string written;
};

TerminalCaps test_caps() {
  TerminalCaps c;
  c.clear = "<clear>";
  c.repaint = "<home><ed>";
  c.move = [](int, int) { return std::string("<move>"); };
  return c;
}

TEST(TerminalDisplay, AFrameThatCouldNotBeWrittenDoesNotCountAsShown) {
  RefusingSink sink;
  TerminalDisplay display(sink, -1, test_caps(), 25, 80);
  TextScreen screen;
  screen.put_item("shown");
  display.update(screen, Moment::BeforeWait);
  EXPECT_NE(sink.written.find("shown"), std::string::npos);
  screen.put_item(" lost");
  sink.refuse = 1;
  display.update(screen, Moment::BeforeWait);
  // The model has not changed since, yet the next frame draws it all again.
  sink.written.clear();
  display.update(screen, Moment::BeforeWait);
  EXPECT_EQ(sink.written.rfind("<home><ed>shown<move>lost", 0), 0u) << sink.written;
}

}  // namespace
}  // namespace sumcheck
