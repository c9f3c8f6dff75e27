/*
 * Compares format_number's exact text, blanks included, for a table of floats from zero to 2^70.
 */
#include "console/format_number.h"

#include <gtest/gtest.h>

#include <cmath>

namespace sumcheck {
namespace {

// Only 2^70 is above 1e18 and takes the printf branch; 1e15 and the rest go through the digit
// loop.
TEST(FormatNumber, SignPositionDigitsAndOneBlank) {
  const struct {
    float value;
    const char* text;
  } cases[] = {
      {0.0f, " 0 "},
      {-0.0f, " 0 "},
      {21.0f, " 21 "},
      {100.0f, " 100 "},
      {-1.0f, "-1 "},
      {6666.0f, " 6666 "},
      // Above 2^24 the stored whole number shows, every digit written out.
      {16777217.0f, " 16777216 "},
      {27751447.0f, " 27751448 "},
      {1e15f, " 999999986991104 "},
      {std::ldexp(1.0f, 70), " 1180591620717411303424 "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(format_number(c.value), c.text);
  }
}

}  // namespace
}  // namespace sumcheck
