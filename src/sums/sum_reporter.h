// What the sum engine tells whoever shows its work, and asks of the
// keyboard: the file announced, the progress points, the keys waiting, the
// two ends it can take and the moments the screen may be shown. The texts
// are the reporter's; the engine decides only when each report comes.
#pragma once

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>

namespace sumcheck {

// The longest the engine keeps what changed from being shown while it
// waits for a block: one frame of the display (the console's reporter holds
// the two equal).
inline constexpr std::chrono::milliseconds kLongestUnshown{25};

class SumReporter {
 public:
  virtual ~SumReporter() = default;

  // The file of entry `entry_index` passed its presence test and is open:
  // it is summed next.
  virtual void announce_file(int entry_index, std::string_view name) = 0;
  // True when each progress line of this entry rewrites the one before it
  // whole, so that of several reported with nothing between them only the
  // last can ever be seen: the engine then reports only that one.
  virtual bool last_progress_line_suffices(int entry_index, float entry_count) const = 0;
  // A progress point: `percent` of the entry's file summed, its fraction
  // cut off.
  virtual void report_progress(int entry_index, float entry_count, float percent) = 0;

  // Looks at the keyboard without waiting: how many keys wait now.
  virtual std::size_t keys_waiting() = 0;
  // The oldest waiting key, as the poll gives it: one character, or a 0
  // and the scan code for an extended key. Does not look again.
  virtual std::string take_key() = 0;

  // The stop key in the calculation mode: the program ends at once.
  [[noreturn]] virtual void stop() = 0;
  // A file error after the presence test: the fatal error report, and the
  // program's end.
  [[noreturn]] virtual void file_error(int error_number, int location) = 0;

  // What changed may be shown; a busy display may leave it for a later
  // frame.
  virtual void show_changes() = 0;
  // A read that may stall comes next: the screen is shown as it stands.
  virtual void show_before_read() = 0;
};

}  // namespace sumcheck
