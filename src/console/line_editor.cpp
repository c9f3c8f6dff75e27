/*
 * Reads a question's typed line and cuts the answer out of it. Each pass of the loop shows the
 * screen, waits, and applies a key to both the string and the screen, which must stay in step.
 * Enter or ended input leaves the loop.
 */
#include "console/line_editor.h"

#include "console/console.h"

namespace sumcheck {

std::string answer_field(std::string_view line) {
  const auto start = line.find_first_not_of(' ');
  if (start == std::string_view::npos) return {};
  line.remove_prefix(start);
  if (line.front() == '"') {
    line.remove_prefix(1);
    // Without a closing quote find gives npos, and substr takes all the rest.
    return std::string(line.substr(0, line.find('"')));
  }
  return std::string(line.substr(0, line.find(',')));
}

std::string Console::ask_line(std::string_view prompt) {
  screen_.put_text(prompt);
  screen_.put_text("? ");
  screen_.set_cursor_visible(true);
  screen_.begin_edit();
  std::string line;
  auto erase_last = [&] {
    // Callers check for an empty line first, as pop_back on an empty string is undefined.
    line.pop_back();
    screen_.erase_back();
  };
  for (;;) {
    display_.update(screen_, Moment::BeforeWait);
    const Waited waited = keys_.wait();
    if (waited.what == Waited::What::Wake) {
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
      // A full line drops further characters without echo; Backspace and Enter still work.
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

}  // namespace sumcheck
