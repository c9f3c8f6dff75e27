// The screen as plain text, for a pipe or a file: each row once, with the
// platform's line end, written at the first update after the output
// position leaves it (never held back); before every wait the current row
// so far, so that prompts show; at the end the current row so far with its
// line end, so that the text ends with a whole line.
#pragma once

#include <string>
#include <string_view>

#include "screen/display.h"
#include "screen/output_sink.h"

namespace sumcheck {

class StreamDisplay : public Display {
 public:
  // Turns on the screen's line log, which this display writes to `out`,
  // each row ended by `line_end` (a platform's text: "\n", or "\r\n" on
  // Windows).
  StreamDisplay(OutputSink& out, TextScreen& screen, std::string_view line_end = "\n");

  void update(TextScreen& screen, Moment moment) override;

 private:
  void write_out();

  OutputSink& out_;
  std::string line_end_;
  std::string pending_;
  bool row_open_ = false;  // what was written so far ends inside a row
  bool broken_ = false;    // the device failed: output is dropped
};

}  // namespace sumcheck
