#include "console/console.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/line_editor.h"
#include "testing/memory_devices.h"

namespace sumcheck {
namespace {

// Remembers, at every wait for a key, the row the position is on and
// whether the cursor shows.
class WaitRecorder : public Display {
 public:
  void update(TextScreen& screen, Moment moment) override {
    if (moment != Moment::BeforeWait) return;
    rows.push_back(trimmed(screen.row_text(screen.row())));
    cursor_shown.push_back(screen.cursor_visible());
    columns.push_back(screen.column());
  }
  std::vector<std::string> rows;
  std::vector<bool> cursor_shown;
  std::vector<int> columns;
};

struct Rig {
  TextScreen screen;
  WaitRecorder display;
  ScriptedKeys keys;
  Console console{screen, display, keys};
};

TEST(AnswerField, TakenFromTheTypedLine) {
  const struct {
    const char* line;
    const char* answer;
  } cases[] = {
      {"", ""},
      {"    ", ""},
      {"y", "y"},
      {"  y", "y"},
      {"y ", "y "},
      {"y,n", "y"},
      {"\"y\"", "y"},
      {"  \"a, b\"  more", "a, b"},
      {"\"open to the end", "open to the end"},
      {"all", "all"},
      {",x", ""},
      {"\"a\"b\"", "a"},  // the second quote ends the field; what follows is dropped
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(answer_field(c.line), c.answer);
  }
}

TEST(AskLine, ShowsPromptAndQuestionMarkThenEchoesAndEndsTheLine) {
  Rig r;
  r.keys.type("  y\n");
  EXPECT_EQ(r.console.ask_line("Hit enter to continue "), "y");
  EXPECT_EQ(trimmed(r.screen.row_text(1)), "Hit enter to continue ?   y");
  EXPECT_EQ(r.screen.row(), 2);
  EXPECT_EQ(r.screen.column(), 1);
  // The cursor shows while the line is typed, at the end of the text.
  ASSERT_EQ(r.display.cursor_shown.size(), 4u);
  for (bool shown : r.display.cursor_shown) EXPECT_TRUE(shown);
  EXPECT_EQ(r.display.columns.front(), 25);
  EXPECT_FALSE(r.screen.cursor_visible());
}

TEST(AskLine, EditingKeys) {
  const Key left{0, scan::kLeft}, f1{0, 59}, del{0, 83};
  const Key bs{keys::kBackspace, 0}, esc{keys::kEsc, 0}, tab{9, 0}, high{200, 0}, ctrl_c{3, 0};
  const struct {
    const char* what;
    std::vector<Key> typed;
    const char* answer;
    const char* row;
  } cases[] = {
      {"backspace removes the last character", {{'a', 0}, {'b', 0}, bs}, "a", "Q? a"},
      {"the left arrow does as backspace", {{'a', 0}, {'b', 0}, left}, "a", "Q? a"},
      {"backspace on an empty line does nothing", {bs, bs, {'c', 0}}, "c", "Q? c"},
      {"esc removes the whole line", {{'a', 0}, {'b', 0}, esc, {'z', 0}}, "z", "Q? z"},
      {"esc on an empty line does nothing", {esc, {'q', 0}}, "q", "Q? q"},
      {"other keys are ignored", {f1, del, tab, high, ctrl_c, {'k', 0}}, "k", "Q? k"},
      {"a blank and ~ are the ends of the typed range", {{' ', 0}, {'~', 0}, {' ', 0}}, "~ ", "Q?  ~"},
      {"31 and 127 lie outside it", {{31, 0}, {'a', 0}, {127, 0}}, "a", "Q? a"},
      {"Ctrl and Alt arrows are not Left; Shift-Left is",
       {{'a', 0}, {'b', 0}, {0, 115}, {0, 155}, {0, 116}, {'c', 0}, {0, scan::kLeft}},
       "ab",
       "Q? ab"},
      {"the keypad's characters and Enter are typed keys",
       {{'1', 0}, {'/', 0}, {'*', 0}, {'-', 0}, {'+', 0}, {'.', 0}},
       "1/*-+.",
       "Q? 1/*-+."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Rig r;
    for (Key k : c.typed) r.keys.press(k);
    r.keys.type("\n");
    EXPECT_EQ(r.console.ask_line("Q"), c.answer);
    EXPECT_EQ(trimmed(r.screen.row_text(1)), c.row);
  }
}

TEST(AskLine, TheLineHoldsAtMost255Characters) {
  Rig r;
  r.keys.type(std::string(255, 'a') + "bc\n");
  const std::string answer = r.console.ask_line("Q");
  EXPECT_EQ(answer, std::string(255, 'a'));
  // "Q? " and 255 echoed characters: 258 cells over rows 1 to 4.
  EXPECT_EQ(trimmed(r.screen.row_text(4)), std::string(18, 'a'));
  EXPECT_EQ(r.screen.row(), 5);
}

TEST(AskLine, TypingRunsOnAtTheEdgeAndBackspaceGoesBackUp) {
  Rig r;
  r.keys.type(std::string(77, 'x'));  // "Q? " + 77: the row is full
  r.keys.press(Key{keys::kBackspace, 0});
  r.keys.type("\n");
  EXPECT_EQ(r.console.ask_line("Q"), std::string(76, 'x'));
  EXPECT_EQ(r.screen.cell(1, 80), ' ');
  EXPECT_EQ(r.screen.cell(1, 79), 'x');
  // Enter ended the line from row 1, column 80.
  EXPECT_EQ(r.screen.row(), 2);
}

TEST(AskLine, EndedInputAnswersAsEnter) {
  Rig r;
  r.keys.type("abc");  // no Enter, then the input ends
  EXPECT_EQ(r.console.ask_line("Q"), "abc");
  EXPECT_TRUE(r.console.input_ended());
  EXPECT_EQ(r.screen.row(), 2);
  EXPECT_EQ(r.console.ask_line("Again"), "");
}

TEST(Console, AWakeRepaintsTheDisplayWhereverTheKeysAreLookedAt) {
  MemoryConsole c;
  c.keys.wake();  // a resize while the question waits
  c.keys.type("y\n");
  EXPECT_EQ(c.console.ask_line("Q"), "y");
  EXPECT_EQ(c.display.repaints, 1);
  EXPECT_FALSE(c.console.input_ended());
  c.keys.wake();  // and one while files are summed
  EXPECT_EQ(c.console.keys_waiting(), 0u);
  EXPECT_EQ(c.display.repaints, 2);
  EXPECT_EQ(c.console.keys_waiting(), 0u);
  EXPECT_EQ(c.display.repaints, 2);
  // And one while a printer keeps the program waiting: the screen is shown
  // each time, drawn again once, and a key typed meanwhile is taken and
  // dropped, as while files are summed: none is left for the shell.
  c.keys.type("k");
  const int updates = c.display.updates;
  c.keys.wake();
  c.console.while_waiting();
  c.console.while_waiting();
  EXPECT_EQ(c.display.repaints, 3);
  EXPECT_EQ(c.display.updates, updates + 3);
  EXPECT_TRUE(c.keys.keys.empty());
  // And one just before the last frame.
  c.keys.wake();
  c.console.look_for_wake();
  c.console.look_for_wake();
  EXPECT_EQ(c.display.repaints, 4);
}

// Keys that are already waiting: a poll that waited for one would be a fault.
class KeysThatMustNotBeWaitedFor : public ScriptedKeys {
 public:
  Waited wait() override {
    ADD_FAILURE() << "a poll waited for a key";
    return ScriptedKeys::wait();
  }
};

TEST(PollKey, OneOrTwoCharactersOrNothingWithoutWaitingOrShowing) {
  TextScreen screen;
  MemoryDisplay display;
  KeysThatMustNotBeWaitedFor keys;
  Console console{screen, display, keys};
  screen.put_text("Processing");
  const auto generation = screen.generation();
  EXPECT_EQ(console.poll_key(), "");
  keys.type("S");
  keys.press(Key{0, 59});
  keys.type("s");
  EXPECT_EQ(console.poll_key(), "S");  // the oldest first
  EXPECT_EQ(console.poll_key(), std::string({'\0', static_cast<char>(59)}));
  EXPECT_EQ(console.poll_key(), "s");
  EXPECT_EQ(console.poll_key(), "");
  // Nothing echoed, the cursor never shown, the display not even asked.
  EXPECT_EQ(screen.generation(), generation);
  EXPECT_EQ(display.updates, 0);
}

TEST(FatalErrorReport, EndsTheLineThenErrorNumberAndLocation) {
  Rig r;
  r.screen.keep_line_log(true);
  r.console.put_item("Processing");
  try {
    r.console.report_fatal_error(27, 123);
    FAIL() << "report_fatal_error returned";
  } catch (const ProgramEnd& end) {
    EXPECT_EQ(end.kind, ProgramEnd::Kind::Error);
    EXPECT_EQ(end.error_number, 27);
    EXPECT_EQ(end.location, 123);
  }
  r.screen.log_partial_row();  // what was written, the trailing blank included
  EXPECT_EQ(r.screen.take_line_log(), "Processing\nError 27  at pgm-ctr: 123 ");
  EXPECT_EQ(r.screen.row(), 2);
  EXPECT_EQ(r.screen.column(), 27);  // nothing follows on that line
}

TEST(FatalErrorReport, IsWrittenWithoutTheLineFitTest) {
  Rig r;
  r.console.put_item(std::string(70, '.'));
  r.console.end_line();
  r.console.put_item(std::string(70, '.'));
  EXPECT_THROW(r.console.report_fatal_error(57, 330), ProgramEnd);
  // The report starts on the next row and runs past the edge as text does.
  EXPECT_EQ(trimmed(r.screen.row_text(3)), "Error 57  at pgm-ctr: 330");
}

TEST(SetPosition, OffTheScreenIsFatalError5) {
  Rig r;
  try {
    r.console.set_position(std::nullopt, 81);
    FAIL();
  } catch (const ProgramEnd& end) {
    EXPECT_EQ(end.error_number, 5);
  }
}

}  // namespace
}  // namespace sumcheck
