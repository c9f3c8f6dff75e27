/*
 * Turns queued keys into strings, repaints when the key source reports a wake, and ends the
 * program by throwing ProgramEnd. poll_key looks for new keys and takes one in a single call.
 * keys_waiting and take_key split that, so a caller can look once and then remove several.
 */
#include "console/console.h"

#include "console/format_number.h"

namespace sumcheck {

namespace {

std::string key_text(const std::optional<Key>& key) {
  if (!key) return {};
  if (key->code != 0) return std::string(1, static_cast<char>(key->code));
  // Braces keep the leading NUL as a character: scan code 59 gives a string of size 2, not an
  // empty one.
  return {'\0', static_cast<char>(key->scan)};
}

}  // namespace

Console::Console(TextScreen& screen, Display& display, KeySource& keys)
    : screen_(screen), display_(display), keys_(keys) {}

void Console::set_position(std::optional<int> row, std::optional<int> column) {
  if (!screen_.set_position(row, column)) report_fatal_error(5, 610);
}

std::string Console::poll_key() {
  keys_.refresh();
  return key_text(keys_.take());
}

std::size_t Console::keys_waiting() {
  const std::size_t waiting = keys_.refresh();
  if (keys_.take_wake()) repaint();
  return waiting;
}

void Console::while_waiting() {
  display_.update(screen_, Moment::BeforeRead);
  // Keys typed meanwhile are the program's, taken and dropped as while files
  // are summed: none is left in the terminal for the shell after the end.
  keys_.refresh();
  while (keys_.take()) {
  }
  if (keys_.take_wake()) repaint();
}

void Console::look_for_wake() {
  if (keys_.look_for_wake()) repaint();
}

std::string Console::take_key() {
  return key_text(keys_.take());
}

void Console::report_fatal_error(int error_number, int location) {
  screen_.end_line();
  screen_.put_text("Error");
  // format_number puts a blank on each side, so 5 and 610 read "Error 5  at pgm-ctr: 610 ".
  screen_.put_text(format_number(static_cast<float>(error_number)));
  screen_.put_text(" at pgm-ctr:");
  screen_.put_text(format_number(static_cast<float>(location)));
  throw ProgramEnd{ProgramEnd::Kind::Error, error_number, location};
}

void Console::end_program() {
  throw ProgramEnd{};
}

}  // namespace sumcheck
