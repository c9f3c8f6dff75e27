/*
 * Runs LinePrinter over a scripted port, which records the bytes it takes and answers with planned
 * statuses, and a console in memory. A fatal error report arrives as a thrown ProgramEnd, so the
 * tests catch it to read the error number and location. Covered are line breaking, failures in a
 * byte and at the finish, and the console's part while the port waits.
 */
#include "print/line_printer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testing/memory_devices.h"

namespace sumcheck {
namespace {

// The console comes from the base and the port is declared before the printer, so both exist when
// the printer binds its references to them.
struct Rig : MemoryConsole {
  ScriptedPrinter port;
  LinePrinter printer{port, console};
};

// In the longest case "q" leaves the counter at 1, and 1 + 81 exceeds 80, so the line ends first;
// 80 letters then fill the next line, which ends at once, and the last letter starts a third.
TEST(LinePrinter, LineFitTestWrapAndLineEnds) {
  const struct {
    const char* what;
    std::vector<std::string> items;  // "\n" stands for end_line
    std::string sent;
  } cases[] = {
      {"a row, then CR LF", {" 7 ", "notes.txt", " 123 ", "Good", "\n"}, " 7 notes.txt 123 Good\r\n"},
      {"a negative number after a string", {"a.txt", "-1 ", "Bad", "\n"}, "a.txt-1 Bad\r\n"},
      {"80 characters end the line at once; end_line adds an empty one",
       {std::string(80, 'x'), "\n"},
       std::string(80, 'x') + "\r\n\r\n"},
      {"an item that does not fit starts a new line",
       {std::string(78, 'a'), "bcd"},
       std::string(78, 'a') + "\r\nbcd"},
      {"an item that fills the line exactly",
       {std::string(77, 'a'), "bcd"},
       std::string(77, 'a') + "bcd\r\n"},
      {"an item longer than the line runs on",
       {"q", std::string(81, 'l')},
       "q\r\n" + std::string(80, 'l') + "\r\nl"},
      {"an empty item sends nothing", {std::string(80, 'e'), ""}, std::string(80, 'e') + "\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Rig r;
    for (const auto& item : c.items) {
      if (item == "\n") {
        r.printer.end_line();
      } else {
        r.printer.put_item(item);
      }
    }
    EXPECT_EQ(r.port.sent, c.sent);
    EXPECT_EQ(r.screen.generation(), 0u);  // the screen shows nothing of it
  }
}

// Where several flags are set, out of paper (27) outranks an I/O error (57), which outranks a
// time-out (24).
TEST(LinePrinter, FailureEndsWithTheErrorNumberOfTheStrongestStatus) {
  const PrinterStatus paper{true, false, false}, io{false, true, false}, late{false, false, true};
  const struct {
    const char* what;
    PrinterStatus status;
    int error_number;
  } cases[] = {
      {"out of paper", paper, 27},
      {"I/O error", io, 57},
      {"time-out", late, 24},
      {"out of paper and I/O error", {true, true, false}, 27},
      {"all three", {true, true, true}, 27},
      {"I/O error and time-out", {false, true, true}, 57},
  };
  for (const auto& c : cases) {
    // Fails the very first byte, then one in the middle of an item: at 4, "Good" has been sent and
    // the port has been called 5 times, the failing call included.
    for (std::size_t at : {std::size_t{0}, std::size_t{4}}) {
      SCOPED_TRACE(c.what + std::string(" at byte ") + std::to_string(at));
      Rig r;
      r.port.script[at] = c.status;
      try {
        r.printer.put_item("Good row");
        r.printer.end_line();
        FAIL() << "no error";
      } catch (const ProgramEnd& end) {
        EXPECT_EQ(end.kind, ProgramEnd::Kind::Error);
        EXPECT_EQ(end.error_number, c.error_number);
        EXPECT_EQ(end.location, LinePrinter::kLocation);
      }
      // What was sent before the failing byte stays sent; nothing after.
      EXPECT_EQ(r.port.sent, std::string("Good row").substr(0, at));
      EXPECT_EQ(r.port.calls, static_cast<int>(at) + 1);
    }
  }
}

TEST(LinePrinter, FinishReportsTheEndOfTheReportAsABytesStatus) {
  const struct {
    PrinterStatus status;
    int error_number;
  } cases[] = {
      {{}, 0},
      {{true, true, false}, 27},
      {{false, true, true}, 57},
      {{false, false, true}, 24},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.error_number);
    Rig r;
    r.port.at_finish = c.status;
    r.printer.put_item("row");
    r.printer.end_line();
    try {
      r.printer.finish();
      // Reached only when finish returns, so a failure that was not reported is caught here.
      EXPECT_EQ(c.error_number, 0);
    } catch (const ProgramEnd& end) {
      EXPECT_EQ(end.error_number, c.error_number);
      EXPECT_EQ(end.location, LinePrinter::kFinishLocation);
    }
    // The port is asked for its last status once, and finishing adds no bytes to the report.
    EXPECT_EQ(r.port.finishes, 1);
    EXPECT_EQ(r.port.sent, "row\r\n");
  }
}

TEST(LinePrinter, WhileThePrinterKeepsTheProgramWaitingTheScreenIsShownAndAWakeHeard) {
  MemoryConsole c;
  // The printer as the machine makes it: given the console's while_waiting.
  ScriptedPrinter port([&c] { c.console.while_waiting(); });
  port.waits_at = {2};
  LinePrinter printer(port, c.console);
  // The wake is given before printing starts, so it is already pending when the port first makes
  // the program wait.
  c.keys.wake();
  printer.put_item("row");
  EXPECT_EQ(c.display.repaints, 1);
  EXPECT_GE(c.display.updates, 2);
  printer.end_line();
  EXPECT_EQ(port.sent, "row\r\n");  // the report goes on where it waited
}

}  // namespace
}  // namespace sumcheck
