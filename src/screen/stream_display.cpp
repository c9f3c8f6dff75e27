#include "screen/stream_display.h"

#include "screen/text_screen.h"

namespace sumcheck {

StreamDisplay::StreamDisplay(OutputSink& out, TextScreen& screen, std::string_view line_end)
    : out_(out), line_end_(line_end) {
  screen.keep_line_log(true);
}

void StreamDisplay::update(TextScreen& screen, Moment moment) {
  if (moment == Moment::Repaint) return;  // each row is written once, and stays
  // While the program works, only whole rows; before a wait for a key and
  // at the end, the row so far too.
  const bool working = moment == Moment::Busy || moment == Moment::BeforeRead;
  if (!working) screen.log_partial_row();
  // The log ends each row with "\n"; the rows themselves hold none.
  const std::string logged = screen.take_line_log();
  if (!logged.empty()) row_open_ = logged.back() != '\n';
  for (const char c : logged) {
    if (c == '\n') {
      pending_ += line_end_;
    } else {
      pending_ += c;
    }
  }
  if (moment == Moment::End && row_open_) {
    pending_ += line_end_;  // whatever runs next begins on a line of its own
    row_open_ = false;
  }
  // A row goes out as soon as it is done, whatever the moment: a reader of
  // the pipe (`| tee log`, `| less`) sees the run as it goes, and what was
  // written is there should a signal end the program. Rows are done a few
  // at a time (a file's announcement, a verdict), so this costs few writes.
  if (!pending_.empty()) write_out();
}

void StreamDisplay::write_out() {
  if (!broken_ && !out_.write_all(pending_)) broken_ = true;
  pending_.clear();
}

}  // namespace sumcheck
