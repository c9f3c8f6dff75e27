// The sum engine's work on the console: "The file: ..." and "Processing
// Sumchecks now" for each file, the progress line rewritten at column 1 of
// its row, the keyboard's keys, the fatal error report and the end, and
// the moments the display is shown the screen.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "console/console.h"
#include "sums/sum_reporter.h"

namespace sumcheck {

class ConsoleSumReporter : public SumReporter {
 public:
  explicit ConsoleSumReporter(Console& console) : console_(console) {}

  // Ends the current line (an empty row where it stood at a row's start),
  // then the two lines that announce the file.
  void announce_file(int entry_index, std::string_view name) override;
  // Each progress line of a file starts at column 1 of the same row and is
  // never shorter than the one before (the percentage only grows): true
  // when even the longest, at 100 percent, fits the row.
  bool last_progress_line_suffices(int entry_index, float entry_count) const override;
  // "doing file", the entry, " of ", the count, " percent file done ", the
  // percentage and twelve blanks, from column 1 of the row; the line is
  // left open.
  void report_progress(int entry_index, float entry_count, float percent) override;

  std::size_t keys_waiting() override { return console_.keys_waiting(); }
  std::string take_key() override { return console_.take_key(); }
  [[noreturn]] void stop() override { console_.end_program(); }
  [[noreturn]] void file_error(int error_number, int location) override {
    console_.report_fatal_error(error_number, location);
  }
  void show_changes() override { console_.show_changes(); }
  void show_before_read() override { console_.show_before_read(); }

 private:
  Console& console_;
};

}  // namespace sumcheck
