#include "console/console.h"

#include "console/format_number.h"
#include "console/line_editor.h"

namespace sumcheck {

namespace {

std::string key_text(const std::optional<Key>& key) {
  if (!key) return {};
  if (key->code != 0) return std::string(1, static_cast<char>(key->code));
  return {'\0', static_cast<char>(key->scan)};
}

}  // namespace

Console::Console(TextScreen& screen, Display& display, KeySource& keys)
    : screen_(screen), display_(display), keys_(keys) {}

void Console::set_position(std::optional<int> row, std::optional<int> column) {
  if (!screen_.set_position(row, column)) report_fatal_error(5, 610);
}

std::string Console::ask_line(std::string_view prompt) {
  screen_.put_text(prompt);
  screen_.put_text("? ");
  screen_.set_cursor_visible(true);
  screen_.begin_edit();
  std::string line;
  auto erase_last = [&] {
    line.pop_back();
    screen_.erase_back();
  };
  for (;;) {
    display_.update(screen_, Moment::BeforeWait);
    const Waited waited = keys_.wait();
    if (waited.what == Waited::What::Woken) {
      repaint();
      continue;
    }
    if (waited.what == Waited::What::Ended) {
      input_ended_ = true;
      break;
    }
    const Key* key = &waited.key;
    if (key->code == keys::kEnter) break;
    if (key->code >= 32 && key->code <= 126) {
      if (line.size() < kMaxLineLength) {
        line.push_back(static_cast<char>(key->code));
        screen_.put_text(line.substr(line.size() - 1));
      }
    } else if (key->code == keys::kBackspace || (key->code == 0 && key->scan == scan::kLeft)) {
      if (!line.empty()) erase_last();
    } else if (key->code == keys::kEsc) {
      while (!line.empty()) erase_last();
    }
  }
  screen_.set_cursor_visible(false);
  screen_.end_edit();
  screen_.end_line();
  return answer_field(line);
}

std::string Console::poll_key() {
  keys_.refresh();
  return key_text(keys_.take());
}

std::size_t Console::keys_waiting() {
  const std::size_t waiting = keys_.refresh();
  if (keys_.take_woken()) repaint();
  return waiting;
}

void Console::while_waiting() {
  display_.update(screen_, Moment::BeforeRead);
  // Keys typed meanwhile are the program's, taken and dropped as while files
  // are summed: none is left in the terminal for the shell after the end.
  keys_.refresh();
  while (keys_.take()) {
  }
  if (keys_.take_woken()) repaint();
  hear_wake();
}

void Console::hear_wake() {
  if (keys_.look_for_wake()) repaint();
}

std::string Console::take_key() {
  return key_text(keys_.take());
}

void Console::report_fatal_error(int error_number, int location) {
  screen_.end_line();
  screen_.put_text("Error");
  screen_.put_text(format_number(static_cast<float>(error_number)));
  screen_.put_text(" at pgm-ctr:");
  screen_.put_text(format_number(static_cast<float>(location)));
  throw ProgramEnd{ProgramEnd::Kind::Error, error_number, location};
}

void Console::end_program() {
  throw ProgramEnd{};
}

}  // namespace sumcheck
