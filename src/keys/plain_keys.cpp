/*
 * Turns the raw bytes of a piped or redirected input into keys. feed holds back the first bytes
 * until a byte order mark is found or ruled out, and that choice settles how feed_text reads the
 * rest. feed_text pairs bytes into UTF-16 units where the mark asks for it, and key_of_byte makes
 * the keys. State carries over between calls, so a read may end anywhere, even inside a mark or a
 * unit.
 */
#include "keys/plain_keys.h"

namespace sumcheck {

namespace {

constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";
constexpr std::string_view kUtf16LeMark = "\xFF\xFE";
constexpr std::string_view kUtf16BeMark = "\xFE\xFF";

}  // namespace

void PlainKeys::feed(std::string_view bytes, std::deque<Key>& keys) {
  if (!start_) {
    feed_text(bytes, keys);
    return;
  }
  head_.append(bytes);
  const auto begins = [this](std::string_view mark) { return head_.starts_with(mark); };
  const auto may_become = [this](std::string_view mark) { return mark.starts_with(head_); };
  std::size_t skip = 0;
  if (begins(kUtf8Mark)) {
    skip = kUtf8Mark.size();
  } else if (begins(kUtf16LeMark)) {
    text_ = Text::Utf16Le;
    skip = kUtf16LeMark.size();
  } else if (begins(kUtf16BeMark)) {
    text_ = Text::Utf16Be;
    skip = kUtf16BeMark.size();
  } else if (may_become(kUtf8Mark) || may_become(kUtf16LeMark) || may_become(kUtf16BeMark)) {
    return;  // the rest of a mark may come with the next bytes
  }
  start_ = false;
  const std::string rest = head_.substr(skip);
  head_.clear();
  feed_text(rest, keys);
}

void PlainKeys::flush(std::deque<Key>& keys) {
  if (!start_) return;
  start_ = false;
  const std::string head = std::move(head_);
  head_.clear();
  feed_text(head, keys);
}

void PlainKeys::feed_text(std::string_view bytes, std::deque<Key>& keys) {
  for (const char c : bytes) {
    const auto b = static_cast<unsigned char>(c);
    if (text_ == Text::Bytes) {
      key_of_byte(b, keys);
      continue;
    }
    if (!half_) {
      half_ = b;
      continue;
    }
    // In little endian the second byte is the high one: E9 then 00 gives 0x00E9, which big endian
    // would send as 00 then E9.
    const auto unit = static_cast<char16_t>(text_ == Text::Utf16Le ? (b << 8) | *half_ : (*half_ << 8) | b);
    half_.reset();
    if (unit < 0x80) {
      key_of_byte(static_cast<unsigned char>(unit), keys);
    } else if (unit < 0xD800 || unit > 0xDFFF) {
      if (const std::optional<unsigned char> code = narrow_(unit)) key_of_byte(*code, keys);
    }
  }
}

void PlainKeys::key_of_byte(unsigned char b, std::deque<Key>& keys) {
  if (b == '\n' && after_cr_) {
    after_cr_ = false;
    return;
  }
  // Set anew for every byte, so only a "\n" directly after a "\r" is swallowed: "\r\n\n" gives two
  // Enters.
  after_cr_ = b == '\r';
  if (b == '\n' || b == '\r') {
    keys.push_back(Key{keys::kEnter, 0});
  } else {
    keys.push_back(b == 0 ? Key{0, scan::kCtrlAt} : Key{b, 0});
  }
}

}  // namespace sumcheck
