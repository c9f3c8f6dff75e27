#include "screen/stream_display.h"

#include <gtest/gtest.h>

#include <string>

#include "screen/text_screen.h"

namespace sumcheck {
namespace {

// Keeps what it was given; fails every write once `fail` is set.
struct StringSink : OutputSink {
  bool write_all(std::string_view bytes) override {
    ++writes;
    if (fail) return false;
    text.append(bytes);
    return true;
  }
  std::string text;
  bool fail = false;
  int writes = 0;
};

TEST(StreamDisplay, RowsOnceWithNewlinesPromptsBeforeWaits) {
  StringSink sink;
  TextScreen s;
  StreamDisplay d(sink, s);
  s.put_item("Processing Sumchecks now");
  s.end_line();
  for (const char* p : {"done 30  ", "done 60  "}) {
    ASSERT_TRUE(s.set_position(std::nullopt, 1));
    s.put_item(p);
    d.update(s, Moment::Busy);
    d.update(s, Moment::BeforeRead);  // a row rewritten in place is not done
  }
  s.end_line();
  s.clear_screen();  // writes nothing
  s.put_text("Question? ");
  d.update(s, Moment::BeforeWait);
  d.update(s, Moment::Repaint);  // a resize writes nothing again
  s.put_text("y");
  s.end_line();
  s.put_text("Error 57  at pgm-ctr: 330 ");
  d.update(s, Moment::End);
  // The end finishes the row it stopped in.
  EXPECT_EQ(sink.text, "Processing Sumchecks now\ndone 60  \nQuestion? y\nError 57  at pgm-ctr: 330 \n");
}

TEST(StreamDisplay, EachRowGoesOutAtTheFirstUpdateOnceItIsDone) {
  // While the program works, a reader of the pipe sees every row that is
  // done, and no part of the row still being written.
  StringSink sink;
  TextScreen s;
  StreamDisplay d(sink, s);
  std::string expected;
  for (int file = 1; file <= 3; ++file) {
    const std::string row = "The file:  " + std::to_string(file) + " A.TXT was found ";
    s.put_text(row);
    s.end_line();
    s.put_text("doing file " + std::to_string(file));
    for (const Moment m : {Moment::Busy, Moment::BeforeRead}) {
      d.update(s, m);
      EXPECT_EQ(sink.text, expected + row + "\n");
    }
    ASSERT_TRUE(s.set_position(std::nullopt, 1));
    s.end_line();
    expected += row + "\n" + "doing file " + std::to_string(file) + "\n";
  }
  d.update(s, Moment::Busy);
  EXPECT_EQ(sink.text, expected);
  const int writes = sink.writes;
  d.update(s, Moment::Busy);  // nothing new: nothing written
  EXPECT_EQ(sink.writes, writes);
}

TEST(StreamDisplay, TheTextEndsWithAWholeLine) {
  const struct {
    const char* what;
    const char* text;  // written, then the end of the program
    bool end_line;
    bool shown_before;  // the row so far was shown before a wait
    const char* out;
  } cases[] = {
      {"a line ended", "Were all done!!!", true, false, "Were all done!!!\n"},
      {"a row left open", "doing file 5  of  21  percent file done  3 ", false, false,
       "doing file 5  of  21  percent file done  3 \n"},
      {"a row shown so far before a wait", "Question? ", false, true, "Question? \n"},
      {"nothing", "", false, false, ""},
  };
  for (const std::string line_end : {"\n", "\r\n"}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(c.what + std::string(line_end == "\n" ? ", LF" : ", CR LF"));
      StringSink sink;
      TextScreen s;
      StreamDisplay d(sink, s, line_end);
      s.put_text(c.text);
      if (c.shown_before) d.update(s, Moment::BeforeWait);
      if (c.end_line) s.end_line();
      d.update(s, Moment::End);
      std::string expected = c.out;
      if (!expected.empty()) expected.replace(expected.size() - 1, 1, line_end);
      EXPECT_EQ(sink.text, expected);
    }
  }
}

// Windows text ends its lines with CR LF: every row, the empty ones and a
// row run past the right edge included; the row so far before a wait gets
// none.
TEST(StreamDisplay, RowsEndWithTheLineEndOfThePlatform) {
  for (const std::string line_end : {"\n", "\r\n"}) {
    SCOPED_TRACE(line_end == "\n" ? "LF" : "CR LF");
    StringSink sink;
    TextScreen s;
    StreamDisplay d(sink, s, line_end);
    s.put_item("This program will check your files to make sure they are OK");
    s.end_line();
    s.end_line();
    s.put_text(std::string(85, 'x'));
    s.put_text("Question? ");
    d.update(s, Moment::BeforeWait);
    s.put_text("y");
    s.end_line();
    d.update(s, Moment::End);
    std::string expected = "This program will check your files to make sure they are OK";
    expected += line_end;
    expected += line_end;
    expected += std::string(80, 'x');
    expected += line_end;
    expected += "xxxxxQuestion? y";
    expected += line_end;
    EXPECT_EQ(sink.text, expected);
  }
}

TEST(StreamDisplay, ADeviceThatFailedGetsNothingMore) {
  StringSink sink;
  TextScreen s;
  StreamDisplay d(sink, s);
  sink.fail = true;
  s.put_item("lost");
  s.end_line();
  d.update(s, Moment::End);
  sink.fail = false;
  s.put_item("more");
  s.end_line();
  d.update(s, Moment::End);
  EXPECT_EQ(sink.text, "");
  EXPECT_EQ(sink.writes, 1);
}

}  // namespace
}  // namespace sumcheck
