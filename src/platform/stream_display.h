// The screen as plain text, for a pipe or a file: each row once, with a
// newline, when the output position leaves it; before every wait and at the
// end the current row so far, so that prompts show.
#pragma once

#include <string>

#include "platform/output_sink.h"
#include "ports/display.h"

namespace sumcheck {

class StreamDisplay : public Display {
 public:
  // Turns on the screen's line log, which this display writes to `out`.
  StreamDisplay(OutputSink& out, TextScreen& screen);

  void update(TextScreen& screen, Moment moment) override;

 private:
  void write_out();

  OutputSink& out_;
  std::string pending_;
  bool broken_ = false;  // the device failed: output is dropped
};

}  // namespace sumcheck
