/*
 * Announces each file on lines of its own, then rewrites one console row as the percentage grows.
 * That row stays open between calls, and the next announcement ends it. The width test measures
 * the same texts that the progress line writes.
 */
#include "verify/console_sum_reporter.h"

#include "console/format_number.h"
#include "screen/display.h"

namespace sumcheck {

// The engine shows the screen at least as often as a frame comes.
static_assert(kLongestUnshown == kFrameInterval);

namespace {
// The progress line's texts, between its three numbers.
constexpr std::string_view kDoingFile = "doing file";
// These blanks add to the ones put_number writes, giving "21  of  21".
constexpr std::string_view kOf = " of ";
constexpr std::string_view kPercentDone = " percent file done ";
constexpr std::string_view kProgressTail = "            ";  // twelve blanks
}  // namespace

void ConsoleSumReporter::announce_file(int entry_index, std::string_view name) {
  // Without this, the text would run on from the previous file's open progress line.
  console_.end_line();
  console_.put_item("The file: ");
  console_.put_number(static_cast<float>(entry_index));
  console_.put_item(name);
  console_.put_item(" was found ");
  console_.end_line();
  console_.put_item("Processing Sumchecks now");
  console_.end_line();
}

bool ConsoleSumReporter::last_progress_line_suffices(int entry_index, float entry_count) const {
  // Must match report_progress item for item. Entry 21 of 21 gives 10 + 4 + 4 + 4 + 19 + 5 + 12 =
  // 58.
  const std::size_t longest_line = kDoingFile.size() + format_number(static_cast<float>(entry_index)).size() +
                                   kOf.size() + format_number(entry_count).size() + kPercentDone.size() +
                                   format_number(100).size() + kProgressTail.size();
  // A line exactly as wide as the row does not suffice.
  return longest_line < static_cast<std::size_t>(console_.line_width());
}

void ConsoleSumReporter::report_progress(int entry_index, float entry_count, float percent) {
  // No row is given, only the column, so the new line overwrites the last.
  console_.set_position(std::nullopt, 1);
  console_.put_item(kDoingFile);
  console_.put_number(static_cast<float>(entry_index));
  console_.put_item(kOf);
  console_.put_number(entry_count);
  console_.put_item(kPercentDone);
  console_.put_number(percent);
  console_.put_item(kProgressTail);
}

}  // namespace sumcheck
