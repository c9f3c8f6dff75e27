#include "keys/key_decoder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace sumcheck {
namespace {

// Two sequences of a terminal's own description: one in no standard form
// (a VT52 arrow) and one that the standard forms give no key; and a key
// string that does not start with Esc, which is left to the byte rules.
KeySequences own_sequences() {
  return {{"\x1b"
           "A",
           Key{0, 72}},
          {"\x1b[E", Key{0, 76}},
          {"\x7f", Key{1, 1}}};
}

std::vector<Key> decode(const std::vector<std::string>& reads, bool then_flush = true) {
  KeyDecoder d(own_sequences());
  std::deque<Key> keys;
  for (const auto& r : reads) d.feed(r, keys);
  if (then_flush) d.flush(keys);
  return {keys.begin(), keys.end()};
}

// The same bytes whole and one byte per read.
std::vector<Key> decode_whole_and_bytewise(const std::string& bytes) {
  std::vector<std::string> one_by_one;
  for (const char c : bytes) one_by_one.emplace_back(1, c);
  std::vector<Key> whole = decode({bytes});
  EXPECT_EQ(decode(one_by_one), whole) << "fed one byte at a time";
  return whole;
}

constexpr Key ext(unsigned char scan) {
  return Key{0, scan};
}
constexpr Key ch(char c) {
  return Key{static_cast<unsigned char>(c), 0};
}

TEST(KeyDecoder, BytesToPcKeys) {
  const Key esc{keys::kEsc, 0}, bs{keys::kBackspace, 0}, enter{keys::kEnter, 0};
  const struct {
    const char* what;
    std::vector<std::string> reads;
    std::vector<Key> keys;
  } cases[] = {
      {"printable characters", {"aZ 9~"}, {ch('a'), ch('Z'), ch(' '), ch('9'), ch('~')}},
      {"both backspaces", {"\x7f\b"}, {bs, bs}},
      {"both enters", {"\r\n"}, {enter, enter}},
      {"control characters pass as they are", {"\t\x03"}, {ch('\t'), ch('\x03')}},
      {"NUL is Ctrl-@, an extended key", {std::string("\0", 1)}, {ext(3)}},
      {"arrows, CSI and SS3", {"\x1b[A\x1b[D\x1bOC\x1bOB"}, {ext(72), ext(75), ext(77), ext(80)}},
      {"home, end, ins, del, pgup, pgdn",
       {"\x1b[H\x1b[4~\x1b[2~\x1b[3~\x1b[5~\x1b[6~\x1bOF\x1b[1~"},
       {ext(71), ext(79), ext(82), ext(83), ext(73), ext(81), ext(79), ext(71)}},
      {"function keys",
       {"\x1bOP\x1b[15~\x1b[17~\x1b[21~\x1b[23~\x1b[24~\x1b[[B"},
       {ext(59), ext(63), ext(64), ext(68), ext(133), ext(134), ext(60)}},
      {"Shift-Tab", {"\x1b[Z"}, {ext(15)}},
      {"sequences of the terminal's own",
       {"\x1b"
        "A\x1b[E"},
       {ext(72), ext(76)}},
      {"a sequence split over reads", {"\x1b", "[", "1", "5~x"}, {ext(63), ch('x')}},
      {"a lone Esc", {"\x1b"}, {esc}},
      {"Esc with a key after it is Alt with that key", {"\x1bq"}, {ext(16)}},
      {"an unknown sequence is dropped", {"\x1b[99~\x1b[200;3Xk"}, {ch('k')}},
      {"a broken sequence is dropped up to the bad byte", {"\x1b[1\x01z"}, {ch('\x01'), ch('z')}},
      {"an unfinished CSI at the end is Alt-[", {"\x1b["}, {ext(26)}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(decode(c.reads), c.keys);
  }
}

TEST(KeyDecoder, AnEscWithAKeyAfterItIsAltWithThatKeyReadWhole) {
  // Terminals send Alt with a key as Esc and the key's bytes. Each case is
  // followed by "y", which must come out on its own, whether the bytes come
  // in one read or byte by byte (within the Esc wait).
  const std::string kEsc = "\x1b";
  const struct {
    const char* what;
    std::string bytes;
    std::vector<Key> keys;
  } cases[] = {
      {"Alt-y", "\x1by", {ext(21)}},
      {"Alt-Shift-y is Alt-y", "\x1bY", {ext(21)}},
      {"Alt-a, Alt-z, Alt-m", kEsc + "a" + kEsc + "z" + kEsc + "m", {ext(30), ext(44), ext(50)}},
      {"the digit row: Alt-1, Alt-0, Alt-=",
       kEsc + "1" + kEsc + "0" + kEsc + "=",
       {ext(120), ext(129), ext(131)}},
      {"Alt-! is Alt-1", "\x1b!", {ext(120)}},
      {"Alt-; Alt-' Alt-` Alt-\\ Alt-, Alt-/",
       "\x1b;\x1b'\x1b`\x1b\\\x1b,\x1b/",
       {ext(39), ext(40), ext(41), ext(43), ext(51), ext(53)}},
      {"Alt-Space", "\x1b ", {ext(57)}},
      {"Alt-Enter, CR or LF: no line end", "\x1b\r\x1b\n", {ext(28), ext(28)}},
      {"Alt-Backspace, both bytes", "\x1b\x7f\x1b\b", {ext(14), ext(14)}},
      {"Alt-Tab", "\x1b\t", {ext(165)}},
      {"Alt-Esc", "\x1b\x1b", {ext(1)}},
      {"Alt-[ and Alt-O before a byte that ends them",
       "\x1b[\r\x1bO\x7f",
       {ext(26), Key{keys::kEnter, 0}, ext(24), Key{keys::kBackspace, 0}}},
      {"Esc before a sequence: Alt with its key",
       "\x1b\x1b[A\x1b\x1bOP\x1b\x1b[3~",
       {ext(152), ext(104), ext(163)}},
      {"Esc before a key that has Alt already", "\x1b\x1b[1;3D", {ext(155)}},
      {"Alt-Esc, then a key of its own", kEsc + kEsc + "a", {ext(1), ch('a')}},
      {"Esc before a key that has no Alt code: nothing",
       std::string("\x1b\x01\x1b\xe9\x1b\0\x1b\x1b[Z", 10),
       {}},
      {"Esc before a sequence of no key: nothing", "\x1b\x1b[I", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<Key> want = c.keys;
    want.push_back(ch('y'));
    EXPECT_EQ(decode_whole_and_bytewise(c.bytes + "y"), want);
  }
}

TEST(KeyDecoder, AnEscThatNothingFollowsInTimeLeavesTheNextKeysAlone) {
  // An Esc alone is the Esc key; Esc and the first byte of a sequence that
  // goes no further are Alt with that byte's key. The keys typed after the
  // wait are keys of their own.
  const struct {
    const char* what;
    std::string first;
    Key key;
  } cases[] = {
      {"Esc", "\x1b", Key{keys::kEsc, 0}},
      {"Alt-[", "\x1b[", ext(26)},
      {"Alt-O", "\x1bO", ext(24)},
      {"Alt-Esc before a sequence that goes no further", "\x1b\x1b", ext(1)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    KeyDecoder d(own_sequences());
    std::deque<Key> keys;
    d.feed(c.first, keys);
    EXPECT_TRUE(keys.empty());
    EXPECT_TRUE(d.pending());
    d.flush(keys);
    d.feed("A1", keys);  // would have made "ESC [ A" (Up) or "ESC O A" (Up)
    EXPECT_EQ(std::vector<Key>(keys.begin(), keys.end()), (std::vector<Key>{c.key, ch('A'), ch('1')}));
  }
  // Alt-Esc, then "[" that began no sequence in time.
  EXPECT_EQ(decode({"\x1b\x1b["}), (std::vector<Key>{ext(1), ch('[')}));
}

TEST(KeyDecoder, IncompleteSequencesWaitForMoreBytes) {
  KeyDecoder d;
  std::deque<Key> keys;
  d.feed("ab\x1b", keys);
  EXPECT_EQ(keys.size(), 2u);
  EXPECT_TRUE(d.pending());
  d.feed("[", keys);
  EXPECT_TRUE(d.pending());
  d.feed("C", keys);
  EXPECT_FALSE(d.pending());
  ASSERT_EQ(keys.size(), 3u);
  EXPECT_EQ(keys.back(), ext(77));
}

TEST(KeyDecoder, ModifiedKeysGiveThePcKeyboardsCodes) {
  const struct {
    const char* what;
    const char* bytes;
    unsigned char scan;
  } cases[] = {
      // xterm: "1;m" before the letter, ";m" before "~"; m is 1 + Shift 1, Alt 2, Ctrl 4
      {"Ctrl-Left", "\x1b[1;5D", 115},
      {"Ctrl-Right", "\x1b[1;5C", 116},
      {"Alt-Left", "\x1b[1;3D", 155},
      {"Shift-Left is Left", "\x1b[1;2D", 75},
      {"Ctrl-Alt-Up: Alt wins", "\x1b[1;7A", 152},
      {"Meta counts as Alt", "\x1b[1;9B", 160},
      {"Ctrl-Home", "\x1b[1;5H", 119},
      {"Ctrl-End", "\x1b[1;5F", 117},
      {"Shift-F1", "\x1b[1;2P", 84},
      {"Alt-F4", "\x1b[1;3S", 107},
      {"Ctrl-F5", "\x1b[15;5~", 98},
      {"Shift-F10", "\x1b[21;2~", 93},
      {"Ctrl-F12", "\x1b[24;5~", 138},
      {"Alt-F11", "\x1b[23;3~", 139},
      {"Ctrl-PgUp", "\x1b[5;5~", 132},
      {"Ctrl-PgDn", "\x1b[6;5~", 118},
      {"Ctrl-Ins", "\x1b[2;5~", 146},
      {"Alt-Del", "\x1b[3;3~", 163},
      {"Ctrl-Left, the modifier alone", "\x1b[5D", 115},
      // SS3 with a modifier
      {"SS3 Shift-F2", "\x1bO2Q", 85},
      {"SS3 Ctrl-F3, 1;m", "\x1bO1;5R", 96},
      {"SS3 Ctrl-Up", "\x1bO5A", 141},
      // rxvt: "$" Shift, "^" Ctrl, "@" Ctrl and Shift; lower-case arrows
      {"rxvt Shift-Ins", "\x1b[2$", 82},
      {"rxvt Shift-F12", "\x1b[24$", 136},
      {"rxvt Ctrl-Home", "\x1b[7^", 119},
      {"rxvt Ctrl-End", "\x1b[8^", 117},
      {"rxvt Ctrl-Shift-Del", "\x1b[3@", 147},
      {"rxvt Ctrl-F1", "\x1b[11^", 94},
      {"rxvt Shift-Up is Up", "\x1b[a", 72},
      {"rxvt Ctrl-Left", "\x1bOd", 115},
      {"rxvt Ctrl-Down", "\x1bOb", 145},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(decode_whole_and_bytewise(std::string(c.bytes) + "y"),
              (std::vector<Key>{ext(c.scan), ch('y')}));
  }
}

TEST(KeyDecoder, ApplicationKeypadTypesWhatThePcKeypadTypes) {
  // "ESC O" and p-y, n, j, k, m, o, M: the digits, the point, * + - / and Enter.
  EXPECT_EQ(decode_whole_and_bytewise("\x1bOp\x1bOq\x1bOy\x1bOn\x1bOj\x1bOk\x1bOm\x1bOo\x1bOM"),
            (std::vector<Key>{ch('0'), ch('1'), ch('9'), ch('.'), ch('*'), ch('+'), ch('-'), ch('/'),
                              Key{keys::kEnter, 0}}));
  // With Shift, Ctrl or both (xterm's "ESC O m" before the letter, "1;m"
  // too), the same characters and Enter.
  EXPECT_EQ(decode_whole_and_bytewise("\x1bO2q\x1bO5k\x1bO6y\x1bO1;5M"),
            (std::vector<Key>{ch('1'), ch('+'), ch('9'), Key{keys::kEnter, 0}}));
  // Keys the PC keypad does not have (the comma, "=") and the middle key
  // without Num Lock give nothing.
  EXPECT_EQ(decode_whole_and_bytewise("\x1bOl\x1bOX\x1bOEy"), std::vector<Key>{ch('y')});
}

TEST(KeyDecoder, SequencesThatAreNoKeysAreDroppedWhole) {
  // Each followed by "y": the "y" alone comes out, whole or byte by byte.
  const struct {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"a mode report ending in $ y", "\x1b[?1;2$y"},
      {"an ANSI mode report", "\x1b[4;2$y"},
      {"a long device attributes report", "\x1b[?65;1;2;6;9;15;16;17;18;21;22;28;29c"},
      {"a cursor position report", "\x1b[24;80R"},
      {"an unknown tilde key", "\x1b[99~"},
      {"an SGR mouse event", "\x1b[<0;12;5M"},
      {"an X10 mouse report", "\x1b[M !!"},
      {"an X10 mouse report whose bytes look like keys", "\x1b[M\x1b\r\x7f"},
      {"an urxvt mouse report", "\x1b[32;12;5M"},
      {"focus in and out", "\x1b[I\x1b[O"},
      {"bracketed paste around nothing", "\x1b[200~\x1b[201~"},
      {"a colour reply ended by ST", "\x1b]11;rgb:0000/0000/0000\x1b\\"},
      {"a colour reply ended by BEL", "\x1b]10;rgb:ffff/ffff/ffff\a"},
      {"a DCS reply", "\x1bP1$r0;1m\x1b\\"},
      {"a DCS reply with controls inside", "\x1bP1+r\r\n\t6b6375\x1b\\"},
      {"an APC reply", "\x1b_Gi=1;OK\x1b\\"},
      {"a private SS3", "\x1bO1;2Z"},
      {"a CSI with intermediates", "\x1b[0 q\x1b[!p"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(decode_whole_and_bytewise(c.bytes + "y"), std::vector<Key>{ch('y')});
  }
}

TEST(KeyDecoder, StringsCutShortEndWhereTheNextSequenceBegins) {
  // An OSC string broken by another sequence is dropped up to it; CAN
  // cancels a string and stands alone.
  EXPECT_EQ(decode({"\x1b]0;title\x1b[Ay"}), (std::vector<Key>{ext(72), ch('y')}));
  EXPECT_EQ(decode({"\x1bPq#0\x18y"}), (std::vector<Key>{ch('\x18'), ch('y')}));
  // An unterminated string waits; when nothing more comes it was Alt with
  // the key after the Esc, and what followed stands alone.
  EXPECT_EQ(decode({"\x1b]"}), (std::vector<Key>{ext(27)}));
  EXPECT_EQ(decode({"\x1b]0;t"}), (std::vector<Key>{ext(27), ch('0'), ch(';'), ch('t')}));
}

TEST(KeyDecoder, TheLongestSequenceIsHeldExactly) {
  constexpr std::size_t kMost = KeyDecoder::kLongestSequence;
  const struct {
    const char* what;
    std::string head, filler, tail;
  } forms[] = {
      {"CSI", "\x1b[", "1", "z"},
      {"OSC", "\x1b]", "x", "\x1b\\"},
  };
  for (const auto& f : forms) {
    SCOPED_TRACE(f.what);
    auto sequence = [&](std::size_t length) {
      return f.head + std::string(length - f.head.size() - f.tail.size(), f.filler[0]) + f.tail;
    };
    // The longest: dropped whole, whether it comes in one read or byte by byte.
    EXPECT_EQ(decode_whole_and_bytewise(sequence(kMost) + "y"), std::vector<Key>{ch('y')});
    // One byte longer: its first kMost bytes are dropped, its last byte
    // ("z", or the "\\" of ST) is typed.
    EXPECT_EQ(decode_whole_and_bytewise(sequence(kMost + 1) + "y"),
              (std::vector<Key>{ch(f.tail.back()), ch('y')}));

    // Waiting bytes never grow past the longest sequence.
    KeyDecoder d;
    std::deque<Key> keys;
    const std::string unfinished = sequence(kMost + 1).substr(0, kMost);
    d.feed(unfinished.substr(0, kMost - 1), keys);
    EXPECT_TRUE(d.pending());
    d.feed(unfinished.substr(kMost - 1), keys);
    EXPECT_FALSE(d.pending());
    EXPECT_TRUE(keys.empty());
  }
}

}  // namespace
}  // namespace sumcheck
