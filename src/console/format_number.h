// The system's number format: a sign position, every digit, one blank.
#pragma once

#include <string>

namespace sumcheck {

// " 21 ", " 0 ", "-1 ": a blank or "-", the digits of the magnitude with no
// leading zeros and no exponent, then one blank. Whole numbers only; a value
// stored in single precision shows exactly the whole number it holds.
std::string format_number(float value);

}  // namespace sumcheck
