/*
 * Checks PlainKeys by feeding it lists of reads and comparing the whole queue of keys at the end.
 * The first test uses the default decoder, which takes bytes as they are; the second gives it a
 * narrowing function and so turns on the search for a byte order mark. Splitting an input over
 * several reads shows that half a mark, half a unit or a lone "\r" is remembered between calls.
 */
#include "keys/plain_keys.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace sumcheck {
namespace {

TEST(PlainKeys, EachByteAKeyAndEachLineEndOneEnter) {
  const Key enter{keys::kEnter, 0};
  const struct {
    const char* what;
    std::vector<std::string> reads;
    std::vector<Key> keys;
  } cases[] = {
      {"three kinds of line end",
       {"a\r\nb\nc\r\r"},
       {{'a', 0}, enter, {'b', 0}, enter, {'c', 0}, enter, enter}},
      {"CR LF split over two reads", {"x\r", "\ny"}, {{'x', 0}, enter, {'y', 0}}},
      {"LF CR is two line ends", {"\n\r"}, {enter, enter}},
      {"an escape sequence is only bytes", {"\x1b[A"}, {{27, 0}, {'[', 0}, {'A', 0}}},
      {"NUL is Ctrl-@", {std::string("\0", 1)}, {{0, scan::kCtrlAt}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    PlainKeys decoder;
    std::deque<Key> keys;
    for (const auto& r : c.reads) decoder.feed(r, keys);
    // Holds without a flush, since a default decoder never holds bytes back for a mark.
    EXPECT_FALSE(decoder.pending());
    EXPECT_EQ(std::vector<Key>(keys.begin(), keys.end()), c.keys);
  }
}

// An answers file as Windows' tools write it: PowerShell 5.1's `>` gives
// UTF-16 LE with its mark, other editors UTF-16 BE or UTF-8 with one. A
// character beyond ASCII takes the code `narrow` gives it (here only "é").
TEST(PlainKeys, AnInputThatStartsWithAByteOrderMarkIsTheTextItMarks) {
  const PlainKeys::Narrow narrow = [](char16_t c) -> std::optional<unsigned char> {
    if (c == u'\u00e9') return 0x82;
    return std::nullopt;
  };
  const Key enter{keys::kEnter, 0};
  const std::string le = "\xFF\xFE";
  const std::string be = "\xFE\xFF";
  // Built by count, because a NUL in a plain literal would end the string when it is converted.
  const std::string nul(1, '\0');
  // Some literals are broken in two because a hex escape takes every hex digit after it: "\xFE"
  // followed directly by "a" would be read as one escape. In the case beyond ASCII, E9 00 is
  // 0x00E9 and gets 0x82, 00 4E is 0x4E00 and gets no code, and 3D D8 00 DE is a surrogate pair,
  // dropped half by half.
  const struct {
    const char* what;
    std::vector<std::string> reads;
    std::vector<Key> keys;
  } cases[] = {
      {"UTF-16 LE", {le + "y" + nul + "\r" + nul + "\n" + nul}, {{'y', 0}, enter}},
      {"UTF-16 BE", {be + nul + "y" + nul + "\r" + nul + "\n"}, {{'y', 0}, enter}},
      {"UTF-16 LE, the mark and the units split between reads",
       {"\xFF",
        "\xFE"
        "a",
        nul + "\n", nul},
       {{'a', 0}, enter}},
      {"UTF-16 LE beyond ASCII: a code, or no key",
       {le + "\xE9" + nul + nul + "N" + "\x3D\xD8" + nul + "\xDE" + "b" + nul},
       {{0x82, 0}, {'b', 0}}},
      {"UTF-16 LE NUL is Ctrl-@", {le + nul + nul}, {{0, scan::kCtrlAt}}},
      {"UTF-8's mark is skipped", {"\xEF\xBB\xBFy\r\n"}, {{'y', 0}, enter}},
      {"UTF-8's mark split between reads",
       {"\xEF", "\xBB",
        "\xBF"
        "F\n"},
       {{'F', 0}, enter}},
      {"no mark: bytes as they are", {"\xFFy\n"}, {{0xFF, 0}, {'y', 0}, enter}},
      {"a mark only at the start", {"y\xFF\xFE"}, {{'y', 0}, {0xFF, 0}, {0xFE, 0}}},
      {"the start of a mark, then the end of the input", {"\xEF\xBB"}, {{0xEF, 0}, {0xBB, 0}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    PlainKeys decoder(narrow);
    std::deque<Key> keys;
    for (const auto& r : c.reads) decoder.feed(r, keys);
    // Needed by the case that ends inside a mark: EF BB stays in the decoder until flush makes it
    // two keys.
    decoder.flush(keys);
    EXPECT_FALSE(decoder.pending());
    EXPECT_EQ(std::vector<Key>(keys.begin(), keys.end()), c.keys);
  }
  // Without the Windows text rules, a mark is only bytes.
  PlainKeys bytes;
  std::deque<Key> keys;
  bytes.feed("\xEF\xBB\xBF", keys);
  EXPECT_EQ(std::vector<Key>(keys.begin(), keys.end()), (std::vector<Key>{{0xEF, 0}, {0xBB, 0}, {0xBF, 0}}));
}

}  // namespace
}  // namespace sumcheck
