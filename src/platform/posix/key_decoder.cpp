#include "platform/posix/key_decoder.h"

#include <algorithm>

namespace sumcheck {

namespace {

constexpr char kEscChar = '\x1b';
constexpr std::size_t kLongestSequence = 32;

Key extended(unsigned char scan_code) {
  return Key{0, scan_code};
}

// Modifier parameters (Shift, Ctrl, Alt) are dropped: "ESC [1;5A" is Up,
// "ESC [3;2~" is Delete.
std::string without_modifiers(std::string_view seq) {
  if (seq.size() < 3 || seq[1] != '[') return std::string(seq);
  const auto semicolon = seq.find(';');
  if (semicolon == std::string_view::npos) return std::string(seq);
  std::string head(seq.substr(0, semicolon));
  const char final_byte = seq.back();
  if (final_byte != '~' && head == "\x1b[1") head = "\x1b[";
  return head + final_byte;
}

}  // namespace

KeySequences common_key_sequences() {
  KeySequences s = {
      {"\x1b[A", extended(scan::kUp)},     {"\x1b[B", extended(scan::kDown)},
      {"\x1b[C", extended(scan::kRight)},  {"\x1b[D", extended(scan::kLeft)},
      {"\x1b[H", extended(scan::kHome)},   {"\x1b[F", extended(scan::kEnd)},
      {"\x1bOA", extended(scan::kUp)},     {"\x1bOB", extended(scan::kDown)},
      {"\x1bOC", extended(scan::kRight)},  {"\x1bOD", extended(scan::kLeft)},
      {"\x1bOH", extended(scan::kHome)},   {"\x1bOF", extended(scan::kEnd)},
      {"\x1b[1~", extended(scan::kHome)},  {"\x1b[2~", extended(scan::kIns)},
      {"\x1b[3~", extended(scan::kDel)},   {"\x1b[4~", extended(scan::kEnd)},
      {"\x1b[5~", extended(scan::kPgUp)},  {"\x1b[6~", extended(scan::kPgDn)},
      {"\x1b[7~", extended(scan::kHome)},  {"\x1b[8~", extended(scan::kEnd)},
      {"\x1bOP", extended(scan::kF1)},     {"\x1bOQ", extended(scan::kF1 + 1)},
      {"\x1bOR", extended(scan::kF1 + 2)}, {"\x1bOS", extended(scan::kF1 + 3)},
      {"\x1b[23~", extended(scan::kF11)},  {"\x1b[24~", extended(scan::kF12)},
  };
  // F1-F5 as "ESC [11~".."ESC [15~" and the Linux console's "ESC [[A".."ESC [[E";
  // F6-F10 as "ESC [17~".."ESC [21~".
  for (int i = 0; i < 5; ++i) {
    const auto key = extended(static_cast<unsigned char>(scan::kF1 + i));
    s.push_back({"\x1b[" + std::to_string(11 + i) + "~", key});
    s.push_back({std::string("\x1b[[") + static_cast<char>('A' + i), key});
    s.push_back(
        {"\x1b[" + std::to_string(17 + i) + "~", extended(static_cast<unsigned char>(scan::kF1 + 5 + i))});
  }
  return s;
}

KeyDecoder::KeyDecoder(KeySequences sequences) : sequences_(std::move(sequences)) {
  std::erase_if(sequences_, [](const auto& e) { return e.first.size() < 2 || e.first[0] != kEscChar; });
}

void KeyDecoder::feed(std::string_view bytes, std::deque<Key>& keys) {
  pending_.append(bytes);
  while (!pending_.empty() && decode_one(keys, false)) {
  }
}

void KeyDecoder::flush(std::deque<Key>& keys) {
  while (!pending_.empty()) decode_one(keys, true);
}

bool KeyDecoder::decode_one(std::deque<Key>& keys, bool final) {
  const auto byte = static_cast<unsigned char>(pending_[0]);
  if (byte != kEscChar) {
    pending_.erase(0, 1);
    if (byte == 127 || byte == 8) {
      keys.push_back(Key{keys::kBackspace, 0});
    } else if (byte == 10 || byte == 13) {
      keys.push_back(Key{keys::kEnter, 0});
    } else if (byte == 0) {
      keys.push_back(Key{0, scan::kCtrlAt});  // as the PC keyboard gives it
    } else {
      keys.push_back(Key{byte, 0});
    }
    return true;
  }
  // An escape sequence: CSI ("ESC [", parameters, a final byte), SS3
  // ("ESC O" and one byte), or a sequence of the terminal's own.
  std::size_t length = 0;
  if (pending_.size() >= 2 && pending_[1] == '[') {
    // "ESC [[A" (the Linux console's F1) has one more '['.
    std::size_t i = pending_.size() > 2 && pending_[2] == '[' ? 3 : 2;
    for (; i < pending_.size() && length == 0; ++i) {
      const auto c = static_cast<unsigned char>(pending_[i]);
      if (c >= 0x40 && c <= 0x7e) {
        length = i + 1;
      } else if (c < 0x20 || c > 0x3f || i >= kLongestSequence) {
        pending_.erase(0, i);  // no sequence after all: what came so far is dropped
        return true;
      }
    }
  } else if (pending_.size() >= 2 && pending_[1] == 'O') {
    if (pending_.size() >= 3) length = 3;
  } else if (pending_.size() >= 2) {
    for (const auto& [seq, key] : sequences_) {
      if (pending_.compare(0, seq.size(), seq) == 0) length = std::max(length, seq.size());
    }
    if (length == 0) {
      const bool may_grow = std::any_of(sequences_.begin(), sequences_.end(), [&](const auto& e) {
        return e.first.size() > pending_.size() && e.first.compare(0, pending_.size(), pending_) == 0;
      });
      if (may_grow && !final) return false;
      // ESC and then an ordinary byte: the Esc key, then that byte.
      pending_.erase(0, 1);
      keys.push_back(Key{keys::kEsc, 0});
      return true;
    }
  }
  if (length == 0) {
    if (!final) return false;
    // Nothing followed in time: the Esc key; what came after it stands alone.
    pending_.erase(0, 1);
    keys.push_back(Key{keys::kEsc, 0});
    return true;
  }
  const std::string seq = without_modifiers(std::string_view(pending_).substr(0, length));
  pending_.erase(0, length);
  for (const auto& [known, key] : sequences_) {
    if (known == seq) {
      keys.push_back(key);
      return true;
    }
  }
  return true;  // a sequence of no key we know (a report, a mouse event): ignored
}

}  // namespace sumcheck
