/*
 * Checks how console key records become PC key codes, in two stages. A table of hand-made records
 * goes straight through keys_from_record, with no console needed. The tests on the ConsoleInput
 * fixture then write records into the real console input queue and read them back through a
 * ConsoleKeySource, checking what its polls, waits and looks for a wake return. Records must be
 * put before a wait, since a wait on an empty queue blocks without limit.
 */
#include "keys/console_key_source_win32.h"

#include <gtest/gtest.h>

#include <vector>

#include "os/unique_handle_win32.h"

namespace sumcheck {
namespace {

// Fields not passed stay zero. By default the key goes down once with no modifier held, so a row
// names only what matters to it.
KEY_EVENT_RECORD record(WORD virtual_key, WORD scan, wchar_t c, DWORD state = 0, BOOL down = TRUE,
                        WORD repeat = 1) {
  KEY_EVENT_RECORD r{};
  r.bKeyDown = down;
  r.wRepeatCount = repeat;
  r.wVirtualKeyCode = virtual_key;
  r.wVirtualScanCode = scan;
  r.uChar.UnicodeChar = c;
  r.dwControlKeyState = state;
  return r;
}

// Code page 1252 is fixed here so that expected codes beyond ASCII, such as 0xE9 for U+00E9, do
// not depend on the console the test runs in.
std::vector<Key> keys_of(const KEY_EVENT_RECORD& r) {
  std::deque<Key> keys;
  keys_from_record(r, 1252, keys);
  return {keys.begin(), keys.end()};
}

constexpr DWORD kShift = SHIFT_PRESSED;
constexpr DWORD kCtrl = LEFT_CTRL_PRESSED;
constexpr DWORD kAlt = LEFT_ALT_PRESSED;
// key_of never reads this bit, so a row with it must give the same code as one without.
constexpr DWORD kEnhanced = ENHANCED_KEY;

// Wine's forms (no key marked enhanced, Esc without its character) and a
// real console's give the same PC codes.
TEST(ConsoleKeyRecords, TheirPcCodes) {
  const struct {
    const char* what;
    KEY_EVENT_RECORD r;
    std::vector<Key> keys;
  } cases[] = {
      {"a letter", record('A', 30, L'a'), {{'a', 0}}},
      {"a capital", record('A', 30, L'A', kShift), {{'A', 0}}},
      {"a digit", record('1', 2, L'1'), {{'1', 0}}},
      {"Enter", record(VK_RETURN, 28, L'\r'), {{keys::kEnter, 0}}},
      {"Backspace", record(VK_BACK, 14, L'\b'), {{keys::kBackspace, 0}}},
      {"Tab", record(VK_TAB, 15, L'\t'), {{keys::kTab, 0}}},
      {"Shift-Tab", record(VK_TAB, 15, L'\t', kShift), {{0, scan::kShiftTab}}},
      {"Esc as Wine gives it", record(VK_ESCAPE, 1, 0), {{keys::kEsc, 0}}},
      {"Esc as Windows gives it", record(VK_ESCAPE, 1, 27), {{keys::kEsc, 0}}},
      {"Ctrl-A", record('A', 30, 1, kCtrl), {{1, 0}}},
      {"Ctrl-2 (Ctrl-@)", record('2', 3, 0, kCtrl | kShift), {{0, scan::kCtrlAt}}},
      {"F1", record(VK_F1, 59, 0), {{0, 59}}},
      {"F10", record(VK_F10, 68, 0), {{0, 68}}},
      {"F11", record(VK_F11, 87, 0), {{0, 133}}},
      {"F12", record(VK_F12, 88, 0), {{0, 134}}},
      {"Shift-F1", record(VK_F1, 59, 0, kShift), {{0, 84}}},
      {"Ctrl-F12", record(VK_F12, 88, 0, kCtrl), {{0, 138}}},
      {"Alt-F12", record(VK_F12, 88, 0, kAlt), {{0, 140}}},
      {"Up, enhanced", record(VK_UP, 72, 0, kEnhanced), {{0, scan::kUp}}},
      {"Up, as Wine gives it", record(VK_UP, 72, 0), {{0, scan::kUp}}},
      {"Ctrl-Up", record(VK_UP, 72, 0, kCtrl | kEnhanced), {{0, 141}}},
      {"Shift-Home: the plain key's code", record(VK_HOME, 71, 0, kShift), {{0, scan::kHome}}},
      {"Ctrl-End", record(VK_END, 79, 0, kCtrl), {{0, 117}}},
      {"Left", record(VK_LEFT, 75, 0), {{0, scan::kLeft}}},
      {"PgUp", record(VK_PRIOR, 73, 0), {{0, scan::kPgUp}}},
      {"PgDn", record(VK_NEXT, 81, 0), {{0, scan::kPgDn}}},
      {"Insert", record(VK_INSERT, 82, 0), {{0, scan::kIns}}},
      {"Delete", record(VK_DELETE, 83, 0), {{0, scan::kDel}}},
      {"Alt-Delete", record(VK_DELETE, 83, 0, kAlt), {{0, 163}}},
      {"keypad 7, Num Lock off: Home", record(VK_HOME, 71, 0), {{0, scan::kHome}}},
      {"keypad 7, Num Lock on: the digit", record(VK_NUMPAD7, 71, L'7', NUMLOCK_ON), {{'7', 0}}},
      {"keypad Enter", record(VK_RETURN, 28, L'\r', kEnhanced), {{keys::kEnter, 0}}},
      {"keypad /", record(VK_DIVIDE, 53, L'/', kEnhanced), {{'/', 0}}},
      {"a named key known only by its scan code", record(0, 68, 0), {{0, 68}}},
      {"Alt-A: an extended key, as on the PC", record('A', 30, L'a', kAlt), {{0, 30}}},
      {"AltGr (Ctrl and Alt) types its character",
       record('Q', 16, L'@', RIGHT_ALT_PRESSED | kCtrl),
       {{'@', 0}}},
      {"a character of the code page", record(0, 0, L'\u00e9'), {{0xE9, 0}}},
      {"a character the code page does not have", record(0, 0, L'\u20ac' + 1), {}},
      {"a key going up", record('A', 30, L'a', 0, FALSE), {}},
      {"Shift alone", record(VK_SHIFT, 42, 0, kShift), {}},
      {"Ctrl alone", record(VK_CONTROL, 29, 0, kCtrl), {}},
      {"Alt alone", record(VK_MENU, 56, 0, kAlt), {}},
      {"Caps Lock", record(VK_CAPITAL, 58, 0), {}},
      {"keypad 5, Num Lock off", record(VK_CLEAR, 76, 0), {}},
      {"no key at all (tmux's own Home under Wine)", record(0, 0, 0), {}},
      {"a repeated key", record('B', 48, L'b', 0, TRUE, 3), {{'b', 0}, {'b', 0}, {'b', 0}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<Key> got = keys_of(c.r);
    // Fatal, because the loop below indexes c.keys by the size of got.
    ASSERT_EQ(got.size(), c.keys.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].code, c.keys[i].code);
      EXPECT_EQ(got[i].scan, c.keys[i].scan);
    }
  }
}

// The console's own input queue, filled by the test.
class ConsoleInput : public ::testing::Test {
 protected:
  // CONIN$ names the console's input even when standard input is redirected. Write access is
  // needed for the flush and for put. The flush drops records left by an earlier test, which would
  // upset the counts.
  void SetUp() override {
    in_.reset(::CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                            nullptr, OPEN_EXISTING, 0, nullptr));
    ASSERT_TRUE(in_) << "needs a console";
    ::FlushConsoleInputBuffer(in_.get());
  }
  void put(const std::vector<INPUT_RECORD>& records) {
    DWORD n = 0;
    ASSERT_TRUE(::WriteConsoleInputW(in_.get(), records.data(), static_cast<DWORD>(records.size()), &n));
    // A record short could leave a later wait blocking for a key that never comes.
    ASSERT_EQ(n, records.size());
  }
  static INPUT_RECORD key(const KEY_EVENT_RECORD& k) {
    INPUT_RECORD r{};
    r.EventType = KEY_EVENT;
    r.Event.KeyEvent = k;
    return r;
  }
  // Only the event type matters to read_some; it does not look at the 80 by 25 size.
  static INPUT_RECORD resize() {
    INPUT_RECORD r{};
    r.EventType = WINDOW_BUFFER_SIZE_EVENT;
    r.Event.WindowBufferSizeEvent.dwSize = COORD{80, 25};
    return r;
  }
  // Outlives the key source in each test, which keeps only the raw handle.
  UniqueHandle in_;
};

TEST_F(ConsoleInput, ThePollTakesWhatHasArrivedWithoutWaiting) {
  ConsoleKeySource keys(in_.get());
  EXPECT_EQ(keys.refresh(), 0u);  // nothing there: at once, no wait
  // Four records but two keys: key_of drops the two key-up records, so the poll below counts 2.
  put({key(record('S', 31, L'S', kShift)), key(record('S', 31, L'S', kShift, FALSE)),
       key(record(VK_F1, 59, 0)), key(record(VK_F1, 59, 0, 0, FALSE))});
  EXPECT_EQ(keys.refresh(), 2u);
  EXPECT_EQ(keys.take(), (Key{'S', 0}));
  EXPECT_EQ(keys.take(), (Key{0, scan::kF1}));
  EXPECT_EQ(keys.take(), std::nullopt);
}

TEST_F(ConsoleInput, AWaitBringsTheKeyOrTheWakeOfAResize) {
  ConsoleKeySource keys(in_.get());
  put({resize(), key(record('Y', 21, L'y')), key(record(VK_RETURN, 28, L'\r'))});
  // One read takes all three records. The resize is noted apart from the keys, so the y and Enter
  // stay queued while this wait reports the wake.
  const Waited first = keys.wait();
  EXPECT_EQ(first.what, Waited::What::Wake);
  const Waited second = keys.wait();
  ASSERT_EQ(second.what, Waited::What::Key);
  EXPECT_EQ(second.key, (Key{'y', 0}));
  EXPECT_EQ(keys.wait().key, (Key{keys::kEnter, 0}));
  // A resize that a poll notices is told once.
  put({resize()});
  EXPECT_EQ(keys.refresh(), 0u);
  EXPECT_TRUE(keys.take_wake());
  EXPECT_FALSE(keys.take_wake());
}

// While the program waits on a printer it looks for a wake alone: the
// keys typed meanwhile are taken from the console and dropped, none left
// for the next question or for the shell after the program.
TEST_F(ConsoleInput, ALookForAWakeTakesTheKeysTypedMeanwhileAndDropsThem) {
  ConsoleKeySource keys(in_.get());
  put({key(record('Y', 21, L'y')), key(record('Y', 21, L'y', 0, FALSE)), resize(),
       key(record(VK_RETURN, 28, L'\r'))});
  // The result is true because of the resize record alone. The key records around it are read too,
  // but with input false they never reach keys_from_record.
  EXPECT_TRUE(keys.look_for_wake());
  // Starts at 1 so that the 0 checked below must come from the call.
  DWORD left = 1;
  ASSERT_TRUE(::GetNumberOfConsoleInputEvents(in_.get(), &left));
  EXPECT_EQ(left, 0u);
  EXPECT_EQ(keys.refresh(), 0u);
  EXPECT_EQ(keys.take(), std::nullopt);
  // A look with nothing typed finds nothing; what comes after it is a key.
  EXPECT_FALSE(keys.look_for_wake());
  // Dropping lasts only for the look itself: a poll after it queues keys again.
  put({key(record('N', 49, L'n'))});
  EXPECT_EQ(keys.refresh(), 1u);
  EXPECT_EQ(keys.take(), (Key{'n', 0}));
}

}  // namespace
}  // namespace sumcheck
