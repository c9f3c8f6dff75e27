// Where output statements go: the screen or the line printer. An item is a
// string written as it stands, or a number in the system's format.
#pragma once

#include <string_view>

#include "console/format_number.h"

namespace sumcheck {

class OutputDevice {
 public:
  virtual ~OutputDevice() = default;
  // The line-fit test, then the item's characters.
  virtual void put_item(std::string_view item) = 0;
  virtual void end_line() = 0;
  // The characters a line holds: the width the line-fit test measures against.
  virtual int line_width() const = 0;
  void put_number(float number) { put_item(format_number(number)); }
};

}  // namespace sumcheck
