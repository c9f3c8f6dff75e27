// Keys to a question: the line holds at most 255 characters, the answer is
// taken from it by the rules, and the output position and every cell stay
// on the screen.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "console/console.h"
#include "testing/memory_devices.h"

namespace {

void check_screen(const sumcheck::TextScreen& s) {
  if (s.row() < 1 || s.row() > sumcheck::TextScreen::kScrollRows) std::abort();
  if (s.column() < 1 || s.column() > s.width()) std::abort();
  for (char c : s.row_text(sumcheck::TextScreen::kRows)) {
    if (c != ' ') std::abort();  // row 25 stays blank
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace sumcheck;
  if (size < 2) return 0;
  TextScreen screen(data[0] & 1 ? 40 : 80);
  MemoryDisplay display;
  ScriptedKeys keys;
  Console console(screen, display, keys);
  // A prompt of up to 127 characters, then keys: a byte is a key, 0 and the
  // next byte an extended key.
  const std::size_t prompt_length = data[1] % 128;
  const std::string prompt(prompt_length, 'p');
  std::size_t printable = 0;
  for (std::size_t i = 2; i < size; ++i) {
    if (data[i] == 0 && i + 1 < size) {
      keys.press(Key{0, data[++i]});
    } else {
      keys.press(Key{data[i], 0});
      printable += data[i] >= 32 && data[i] <= 126;
    }
  }
  for (int question = 0; question < 3 && !console.input_ended(); ++question) {
    const std::string answer = console.ask_line(prompt);
    if (answer.size() > 255 || answer.size() > printable) std::abort();
    for (char c : answer) {
      if (c < 32 || c > 126) std::abort();
    }
    if (screen.column() != 1 || screen.cursor_visible()) std::abort();
    check_screen(screen);
  }
  return 0;
}
