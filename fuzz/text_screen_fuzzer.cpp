// Random output statements, line ends and moves to column 1: the screen
// model's rules hold after every step.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "screen/text_screen.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace sumcheck;
  if (size == 0) return 0;
  TextScreen s(data[0] & 1 ? 40 : 80);
  s.keep_line_log((data[0] & 2) != 0);
  for (std::size_t i = 1; i < size; ++i) {
    const std::uint8_t op = data[i];
    const int row_before = s.row();
    switch (op % 6) {
      case 0:
      case 1: {  // an item of up to 100 characters
        const std::string item(static_cast<std::size_t>(op / 6 % 101), static_cast<char>('a' + op % 26));
        const int column = s.column();
        s.put_item(item);
        // An item that fits is written on the row where it started.
        if (!item.empty() && column - 1 + static_cast<int>(item.size()) < s.width() &&
            s.row() == row_before && s.cell(row_before, column) != item[0]) {
          std::abort();
        }
        break;
      }
      case 2:
        s.end_line();
        if (s.column() != 1) std::abort();
        break;
      case 3:
        if (!s.set_position(std::nullopt, 1)) std::abort();  // always valid
        if (s.row() != row_before || s.column() != 1) std::abort();
        break;
      case 4: s.put_text(std::string(op / 6 % 7, '#')); break;
      case 5:
        if (op & 0x40) {
          s.clear_screen();
          if (s.row() != 1 || s.column() != 1) std::abort();
        } else {
          s.log_partial_row();
        }
        break;
    }
    if (s.row() < 1 || s.row() > TextScreen::kScrollRows) std::abort();
    if (s.column() < 1 || s.column() > s.width()) std::abort();
    for (char c : s.row_text(TextScreen::kRows)) {
      if (c != ' ') std::abort();
    }
    s.take_line_log();
  }
  return 0;
}
