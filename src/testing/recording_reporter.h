// The sum engine's reports written down, and keys queued by hand: the
// engine's tests need no screen. Each report is one event, in order:
//   "file 3 A.TXT"             a file announced
//   "progress 3 of 21: 90"     a progress point (the percentage as given)
//   "key x", "key 0 68"        a key taken (an extended key: 0, its scan code)
//   "stop", "error 57 at 330"  the two ends, which throw ProgramEnd as the
//                              console's do
//   "show", "show before read" the moments the screen may be shown
// Each look at the keyboard is counted (`looks`), not written down.
#pragma once

#include <cstddef>
#include <deque>
#include <functional>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "console/console.h"
#include "sums/sum_reporter.h"

namespace sumcheck {

class RecordingReporter : public SumReporter {
 public:
  // `suffices`: the answer to last_progress_line_suffices for every entry,
  // as a screen wide enough for the progress line gives it (false: as a
  // narrow one, where every line is reported).
  explicit RecordingReporter(bool suffices = true) : last_line_suffices(suffices) {}

  // Each character one key.
  void type(std::string_view typed) {
    for (char c : typed) keys.emplace_back(1, c);
  }
  // An extended key: 0 and its scan code.
  void press_extended(unsigned char scan) { keys.push_back({'\0', static_cast<char>(scan)}); }

  void announce_file(int entry_index, std::string_view name) override {
    record("file " + std::to_string(entry_index) + " " + std::string(name));
  }
  bool last_progress_line_suffices(int, float) const override { return last_line_suffices; }
  void report_progress(int entry_index, float entry_count, float percent) override {
    record("progress " + std::to_string(entry_index) + " of " + number(entry_count) + ": " + number(percent));
  }
  std::size_t keys_waiting() override {
    ++looks;
    return keys.size();
  }
  std::string take_key() override {
    if (keys.empty()) return {};
    std::string key = std::move(keys.front());
    keys.pop_front();
    record(key.size() == 2 && key[0] == '\0' ? "key 0 " + std::to_string(static_cast<unsigned char>(key[1]))
                                             : "key " + key);
    return key;
  }
  [[noreturn]] void stop() override {
    record("stop");
    throw ProgramEnd{};
  }
  [[noreturn]] void file_error(int error_number, int location) override {
    record("error " + std::to_string(error_number) + " at " + std::to_string(location));
    throw ProgramEnd{ProgramEnd::Kind::Error, error_number, location};
  }
  void show_changes() override { record("show"); }
  void show_before_read() override { record("show before read"); }

  // The events without the moments of showing: what was written, and the
  // keys and ends among it.
  std::vector<std::string> written() const {
    std::vector<std::string> out;
    for (const std::string& e : events) {
      if (e != "show" && e != "show before read") out.push_back(e);
    }
    return out;
  }
  // The last progress point written, or "" when none was.
  std::string last_progress() const {
    for (auto it = events.rbegin(); it != events.rend(); ++it) {
      if (it->rfind("progress ", 0) == 0) return *it;
    }
    return {};
  }

  std::vector<std::string> events;
  std::deque<std::string> keys;  // waiting, oldest first, as the poll gives them
  int looks = 0;
  bool last_line_suffices;
  // Called with each event once it is written down, on the thread that
  // reports it.
  std::function<void(const std::string&)> on_event;

 private:
  static std::string number(float value) {
    std::ostringstream out;
    out << value;
    return out.str();
  }
  void record(std::string event) {
    events.push_back(std::move(event));
    if (on_event) on_event(events.back());
  }
};

}  // namespace sumcheck
