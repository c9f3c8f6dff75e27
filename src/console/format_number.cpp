#include "console/format_number.h"

#include <cmath>
#include <cstdint>
#include <cstdio>

namespace sumcheck {

std::string format_number(float value) {
  std::string text(1, std::signbit(value) && value != 0.0f ? '-' : ' ');
  const double magnitude = std::fabs(static_cast<double>(value));
  if (magnitude < 1e18) {
    // Every whole float below 1e18 fits an unsigned 64-bit integer exactly.
    auto n = static_cast<std::uint64_t>(magnitude);
    char digits[24];
    int len = 0;
    do {
      digits[len++] = static_cast<char>('0' + n % 10);
      n /= 10;
    } while (n != 0);
    while (len > 0) text.push_back(digits[--len]);
  } else {
    // Larger values never reach the screen; printf gives their exact digits.
    char digits[64];
    std::snprintf(digits, sizeof digits, "%.0f", magnitude);
    text += digits;
  }
  text.push_back(' ');
  return text;
}

}  // namespace sumcheck
