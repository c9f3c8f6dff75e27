// The console: the screen model shown on a display, the keyboard, the two
// ends of the program. Every message and question of the system goes here.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "console/output_device.h"
#include "keys/key_source.h"
#include "screen/display.h"
#include "screen/text_screen.h"

namespace sumcheck {

// Thrown by end_program and caught only by main (and by tests): files close
// and the display is given back as the stack unwinds.
struct ProgramEnd {
  enum class Kind { Normal, Error };
  Kind kind = Kind::Normal;
  int error_number = 0;  // for Kind::Error
  int location = 0;      // for Kind::Error: the failing statement
};

class Console : public OutputDevice {
 public:
  Console(TextScreen& screen, Display& display, KeySource& keys);

  // Output statements: items one after another, then end_line unless the
  // line is left open.
  void put_item(std::string_view item) override { screen_.put_item(item); }
  void end_line() override { screen_.end_line(); }
  int line_width() const override { return screen_.width(); }
  void clear_screen() { screen_.clear_screen(); }
  // Refuses a position off the screen with the fatal error report, error 5.
  void set_position(std::optional<int> row, std::optional<int> column);
  // Lets the display show what changed; it may wait for a later frame.
  void show_changes() { display_.update(screen_, Moment::Busy); }
  // Shows the screen as it stands before a read that may stall.
  void show_before_read() { display_.update(screen_, Moment::BeforeRead); }

  // A question: the prompt, "? ", an edited line; returns the answer field.
  // When input has ended it answers as if Enter were pressed.
  std::string ask_line(std::string_view prompt);
  // True once a question found the input ended.
  bool input_ended() const { return input_ended_; }

  // The oldest waiting key as 1 character, or 0 and the scan code for an
  // extended key; empty when none waits. Never waits, shows nothing.
  std::string poll_key();
  // For the sum engine's reporter: the engine looks at the keyboard only now
  // and then while it sums. Takes in what has arrived and says how many keys
  // wait; take_key then removes them one by one without looking again. A
  // display that asked to be drawn again meanwhile is drawn again here.
  std::size_t keys_waiting();
  std::string take_key();
  // While the program waits on something other than a key (a printer): the
  // screen shown as it stands, and drawn again when the display asked for
  // it meanwhile (a resize, a resume). Keys that have arrived are taken and
  // dropped: no question is asked.
  void while_waiting();
  // Draws the screen again when the display asked for it since the last
  // look; the last frame looks too.
  void look_for_wake();

  [[noreturn]] void report_fatal_error(int error_number, int location);
  [[noreturn]] void end_program();

 private:
  void repaint() { display_.update(screen_, Moment::Repaint); }

  TextScreen& screen_;
  Display& display_;
  KeySource& keys_;
  bool input_ended_ = false;
};

}  // namespace sumcheck
