/*
 * Feeds terminal bytes to the decoder and compares the keys that come out. The table test goes
 * through decode(), which builds a fresh decoder for each case and flushes it at the end. The
 * other two tests hold their own decoder, because they look at pending() between or after reads
 * and must not flush.
 */
#include "platform/posix/key_decoder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace sumcheck {
namespace {

// Each string is one feed() call, so a case can split a sequence over several reads. The flush
// stands for the time running out: it turns "ESC [" into the Esc key and then a plain '['.
std::vector<Key> decode(const std::vector<std::string>& reads, bool then_flush = true) {
  // A terminal's own sequence, then the common ones; a key string that
  // does not start with Esc is left to the byte rules.
  KeySequences sequences{{"\x1b[Z", Key{0, 15}}, {"\x7f", Key{1, 1}}};
  // Appended after the terminal's own, because the decoder takes the first entry that matches.
  for (auto& s : common_key_sequences()) sequences.push_back(std::move(s));
  KeyDecoder d(std::move(sequences));
  std::deque<Key> keys;
  for (const auto& r : reads) d.feed(r, keys);
  if (then_flush) d.flush(keys);
  return {keys.begin(), keys.end()};
}

constexpr Key ext(unsigned char scan) {
  return Key{0, scan};
}
constexpr Key ch(char c) {
  return Key{static_cast<unsigned char>(c), 0};
}

TEST(KeyDecoder, BytesToPcKeys) {
  const Key esc{keys::kEsc, 0}, bs{keys::kBackspace, 0}, enter{keys::kEnter, 0};
  // The function key numbers have gaps: "ESC [15~" is F5, scan code 63, and "ESC [17~" is F6, scan
  // code 64.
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
      {"modifiers are dropped", {"\x1b[1;5D\x1b[3;2~"}, {ext(75), ext(83)}},
      {"a sequence of the terminal's own", {"\x1b[Z"}, {ext(15)}},
      {"a sequence split over reads", {"\x1b", "[", "1", "5~x"}, {ext(63), ch('x')}},
      {"a lone Esc", {"\x1b"}, {esc}},
      {"Esc then an ordinary key", {"\x1bq"}, {esc, ch('q')}},
      {"an unknown sequence is dropped", {"\x1b[99~\x1b[200;3Xk"}, {ch('k')}},
      {"a broken sequence is dropped up to the bad byte", {"\x1b[1\x01z"}, {ch('\x01'), ch('z')}},
      {"an unfinished CSI at the end", {"\x1b["}, {esc, ch('[')}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(decode(c.reads), c.keys);
  }
}

TEST(KeyDecoder, IncompleteSequencesWaitForMoreBytes) {
  KeyDecoder d(common_key_sequences());
  std::deque<Key> keys;
  d.feed("ab\x1b", keys);
  EXPECT_EQ(keys.size(), 2u);
  EXPECT_TRUE(d.pending());
  d.feed("[", keys);
  EXPECT_TRUE(d.pending());
  // Completes "ESC [C", the Right key. A count of three shows that the waiting Esc did not also
  // come out as a key.
  d.feed("C", keys);
  EXPECT_FALSE(d.pending());
  ASSERT_EQ(keys.size(), 3u);
  EXPECT_EQ(keys.back(), ext(77));
}

TEST(KeyDecoder, EndlessParametersDoNotGrowWithoutBound) {
  KeyDecoder d(common_key_sequences());
  std::deque<Key> keys;
  // The decoder gives up at index 32 and drops the 32 bytes before it. The other 970 digits come
  // out as ordinary keys, so nothing is pending when 'z' arrives.
  d.feed("\x1b[" + std::string(1000, '1'), keys);
  d.feed("z", keys);
  EXPECT_FALSE(d.pending());
  EXPECT_TRUE(keys.empty() || keys.back() == ch('z'));
}

}  // namespace
}  // namespace sumcheck
