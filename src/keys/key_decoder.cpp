#include "keys/key_decoder.h"

#include <algorithm>

namespace sumcheck {

namespace {

constexpr char kEscChar = '\x1b';

bool is_final(unsigned char c) {
  return c >= 0x40 && c <= 0x7e;
}
// CSI's parameter bytes (0x30-0x3F) and intermediate bytes (0x20-0x2F).
bool is_parameter_or_intermediate(unsigned char c) {
  return c >= 0x20 && c <= 0x3f;
}
bool is_parameter(unsigned char c) {
  return c >= 0x30 && c <= 0x3f;
}
// OSC, DCS, APC, PM and SOS: a string that runs to BEL or to ST (ESC \).
bool begins_string(char c) {
  return c == ']' || c == 'P' || c == '_' || c == '^' || c == 'X';
}

// How far the escape sequence at the front of some bytes reaches.
struct Extent {
  enum class What {
    Whole,         // `length` bytes are one sequence
    NeedsMore,     // the bytes so far may still become one
    Broken,        // a byte that cannot be part of it: the `length` bytes before it are dropped
    NotOneOfOurs,  // Esc and a byte that begins no sequence of the standard forms
  };
  What what;
  std::size_t length = 0;
};

Extent measure_csi(std::string_view p) {
  if (p.size() < 3) return {Extent::What::NeedsMore};
  if (p[2] == '[') {  // the Linux console's F1-F5: "ESC [ [" and one letter
    if (p.size() < 4) return {Extent::What::NeedsMore};
    return is_final(static_cast<unsigned char>(p[3])) ? Extent{Extent::What::Whole, 4}
                                                      : Extent{Extent::What::Broken, 3};
  }
  if (p[2] == 'M') {  // an X10 mouse report: "ESC [ M", the button, the column, the row
    return p.size() < 6 ? Extent{Extent::What::NeedsMore} : Extent{Extent::What::Whole, 6};
  }
  bool digits_only = true;
  for (std::size_t i = 2; i < p.size(); ++i) {
    const auto c = static_cast<unsigned char>(p[i]);
    if (is_final(c)) return {Extent::What::Whole, i + 1};
    // rxvt's Shift forms end in "$" after one number ("ESC [ 2 $"); a
    // report's "$" follows other parameters ("ESC [ ? 1 ; 2 $ y").
    if (c == '$' && digits_only && i > 2) return {Extent::What::Whole, i + 1};
    if (!is_parameter_or_intermediate(c)) return {Extent::What::Broken, i};
    digits_only = digits_only && c >= '0' && c <= '9';
  }
  return {Extent::What::NeedsMore};
}

Extent measure_ss3(std::string_view p) {
  for (std::size_t i = 2; i < p.size(); ++i) {
    const auto c = static_cast<unsigned char>(p[i]);
    if (is_final(c)) return {Extent::What::Whole, i + 1};
    if (!is_parameter(c)) return {Extent::What::Broken, i};
  }
  return {Extent::What::NeedsMore};
}

Extent measure_string(std::string_view p) {
  for (std::size_t i = 2; i < p.size(); ++i) {
    const char c = p[i];
    if (c == '\a') return {Extent::What::Whole, i + 1};
    if (c == kEscChar) {
      if (i + 1 == p.size()) return {Extent::What::NeedsMore};
      if (p[i + 1] == '\\') return {Extent::What::Whole, i + 2};
      return {Extent::What::Broken, i};  // another sequence begins before the terminator
    }
    if (c == '\x18' || c == '\x1a') return {Extent::What::Broken, i};  // CAN, SUB: cancelled
  }
  return {Extent::What::NeedsMore};
}

// `p` begins with Esc.
Extent measure(std::string_view p) {
  if (p.size() < 2) return {Extent::What::NeedsMore};
  Extent e{Extent::What::NotOneOfOurs};
  if (p[1] == '[') {
    e = measure_csi(p);
  } else if (p[1] == 'O') {
    e = measure_ss3(p);
  } else if (begins_string(p[1])) {
    e = measure_string(p);
  }
  return e;
}

// The numbers of a parameter string such as "1;5": each field a number
// (an empty one 0). Nothing when the string holds anything else (a private
// marker, an intermediate byte, a sub-parameter).
std::optional<std::vector<int>> numbers(std::string_view params) {
  std::vector<int> out;
  if (params.empty()) return out;
  out.push_back(0);
  for (const char c : params) {
    if (c == ';') {
      out.push_back(0);
    } else if (c >= '0' && c <= '9' && out.back() < 10000) {
      out.back() = out.back() * 10 + (c - '0');
    } else {
      return std::nullopt;
    }
  }
  return out;
}

// xterm's modifier parameter: 1 plus Shift 1, Alt 2, Ctrl 4, Meta 8 (taken
// as Alt; the PC keyboard has none). Higher bits (lock keys) are ignored.
Modifiers modifiers_of(int parameter) {
  Modifiers m;
  if (parameter < 2) return m;
  const int bits = (parameter - 1) & 15;
  m.shift = (bits & 1) != 0;
  m.alt = (bits & 2) != 0 || (bits & 8) != 0;
  m.ctrl = (bits & 4) != 0;
  return m;
}

// The keys of "ESC [ n ~" (and of rxvt's "$", "^" and "@" endings).
std::optional<NamedKey> tilde_key(int n) {
  switch (n) {
    case 1:
    case 7: return NamedKey::Home;
    case 2: return NamedKey::Ins;
    case 3: return NamedKey::Del;
    case 4:
    case 8: return NamedKey::End;
    case 5: return NamedKey::PgUp;
    case 6: return NamedKey::PgDn;
    case 23: return NamedKey::F11;
    case 24: return NamedKey::F12;
    default: break;
  }
  if (n >= 11 && n <= 15) return static_cast<NamedKey>(static_cast<int>(NamedKey::F1) + n - 11);
  if (n >= 17 && n <= 21) return static_cast<NamedKey>(static_cast<int>(NamedKey::F6) + n - 17);
  return std::nullopt;
}

// The keys of a letter after CSI or SS3: arrows, Home, End, F1-F4.
std::optional<NamedKey> letter_key(char c) {
  switch (c) {
    case 'A': return NamedKey::Up;
    case 'B': return NamedKey::Down;
    case 'C': return NamedKey::Right;
    case 'D': return NamedKey::Left;
    case 'H': return NamedKey::Home;
    case 'F': return NamedKey::End;
    case 'P': return NamedKey::F1;
    case 'Q': return NamedKey::F2;
    case 'R': return NamedKey::F3;
    case 'S': return NamedKey::F4;
    default: return std::nullopt;
  }
}

// rxvt's arrows with a modifier: lower-case letters, Shift after CSI and
// Ctrl after SS3.
std::optional<NamedKey> rxvt_arrow(char c) {
  return c >= 'a' && c <= 'd' ? letter_key(static_cast<char>(c - 'a' + 'A')) : std::nullopt;
}

// The modifier of a letter key: none, "m" or "1;m".
std::optional<Modifiers> letter_modifiers(const std::vector<int>& n) {
  if (n.empty()) return Modifiers{};
  if (n.size() == 1) return modifiers_of(n[0]);
  if (n.size() == 2 && n[0] <= 1) return modifiers_of(n[1]);
  return std::nullopt;
}

// What the PC's numeric keypad types for a key of the application keypad
// ("ESC O" and a letter).
std::optional<Key> keypad_key(char c) {
  if (c >= 'p' && c <= 'y') return Key{static_cast<unsigned char>('0' + (c - 'p')), 0};
  switch (c) {
    case 'M': return Key{keys::kEnter, 0};
    case 'j': return Key{'*', 0};
    case 'k': return Key{'+', 0};
    case 'm': return Key{'-', 0};
    case 'n': return Key{'.', 0};
    case 'o': return Key{'/', 0};
    default: return std::nullopt;
  }
}

std::optional<Key> csi_key(std::string_view body) {
  const char final_byte = body.back();
  body.remove_suffix(1);
  if (body == "[") {
    if (final_byte >= 'A' && final_byte <= 'E') {
      return extended_key(static_cast<NamedKey>(static_cast<int>(NamedKey::F1) + (final_byte - 'A')));
    }
    return std::nullopt;
  }
  const std::optional<std::vector<int>> n = numbers(body);
  if (!n) return std::nullopt;
  if (final_byte == '~' || final_byte == '$' || final_byte == '^' || final_byte == '@') {
    if (n->empty() || n->size() > (final_byte == '~' ? 2u : 1u)) return std::nullopt;
    const std::optional<NamedKey> key = tilde_key((*n)[0]);
    if (!key) return std::nullopt;
    Modifiers mods;
    if (final_byte == '~' && n->size() == 2) mods = modifiers_of((*n)[1]);
    mods.shift = mods.shift || final_byte == '$' || final_byte == '@';
    mods.ctrl = mods.ctrl || final_byte == '^' || final_byte == '@';
    return extended_key(*key, mods);
  }
  if (n->empty()) {
    if (final_byte == 'Z') return Key{0, scan::kShiftTab};
    if (const std::optional<NamedKey> key = rxvt_arrow(final_byte))
      return extended_key(*key, {.shift = true});
  }
  const std::optional<NamedKey> key = letter_key(final_byte);
  const std::optional<Modifiers> mods = letter_modifiers(*n);
  if (!key || !mods) return std::nullopt;
  return extended_key(*key, *mods);
}

std::optional<Key> ss3_key(std::string_view body) {
  const char final_byte = body.back();
  body.remove_suffix(1);
  const std::optional<std::vector<int>> n = numbers(body);
  if (!n) return std::nullopt;
  // The keypad types its character whatever the modifier.
  if (const std::optional<Key> typed = keypad_key(final_byte)) return typed;
  if (n->empty()) {
    if (const std::optional<NamedKey> key = rxvt_arrow(final_byte)) return extended_key(*key, {.ctrl = true});
  }
  const std::optional<NamedKey> key = letter_key(final_byte);
  const std::optional<Modifiers> mods = letter_modifiers(*n);
  if (!key || !mods) return std::nullopt;
  return extended_key(*key, *mods);
}

// The extent of the sequence at the front of `front` in the standard forms
// or, beginning as none of them does, as one of the terminal's own.
Extent extent_of(std::string_view front, const KeySequences& own) {
  const Extent e = measure(front);
  if (e.what != Extent::What::NotOneOfOurs) return e;
  std::size_t longest = 0;
  bool may_grow = false;
  for (const auto& [seq, key] : own) {
    if (front.starts_with(seq)) longest = std::max(longest, seq.size());
    may_grow = may_grow || (seq.size() > front.size() && seq.starts_with(front));
  }
  if (longest > 0) return {Extent::What::Whole, longest};
  if (may_grow) return {Extent::What::NeedsMore};
  return e;
}

}  // namespace

std::optional<Key> standard_key(std::string_view sequence) {
  if (sequence.size() < 3 || sequence[0] != kEscChar) return std::nullopt;
  if (sequence[1] == '[') return csi_key(sequence.substr(2));
  if (sequence[1] == 'O') return ss3_key(sequence.substr(2));
  return std::nullopt;
}

KeyDecoder::KeyDecoder(KeySequences own) : own_(std::move(own)) {
  std::erase_if(own_, [](const auto& e) { return e.first.size() < 2 || e.first[0] != kEscChar; });
}

void KeyDecoder::feed(std::string_view bytes, std::deque<Key>& keys) {
  pending_.append(bytes);
  while (!pending_.empty() && decode_one(keys, false)) {
  }
}

void KeyDecoder::flush(std::deque<Key>& keys) {
  while (!pending_.empty()) decode_one(keys, true);
}

std::optional<Key> KeyDecoder::key_of(std::string_view sequence) const {
  for (const auto& [known, key] : own_) {
    if (known == sequence) return key;
  }
  return standard_key(sequence);
}

std::optional<KeyDecoder::Step> KeyDecoder::next_key(std::string_view front, bool full, bool final,
                                                     bool after_esc) const {
  const auto byte = static_cast<unsigned char>(front[0]);
  if (byte != kEscChar) {
    if (byte == 127 || byte == 8) return Step{1, Key{keys::kBackspace, 0}};
    if (byte == 10 || byte == 13) return Step{1, Key{keys::kEnter, 0}};
    if (byte == 0) return Step{1, Key{0, scan::kCtrlAt}};  // as the PC keyboard gives it
    return Step{1, Key{byte, 0}};
  }
  Extent e = extent_of(front, own_);
  if (e.what == Extent::What::NeedsMore && full) e = {Extent::What::Broken, front.size()};  // too long
  switch (e.what) {
    case Extent::What::NeedsMore:
      if (!final) return std::nullopt;
      break;  // nothing more came in time
    case Extent::What::Whole:
      // A sequence of no key (a report, a mouse event, a string) is dropped.
      return Step{e.length, key_of(front.substr(0, e.length))};
    case Extent::What::Broken:
      // No sequence after all: what came so far is dropped; but a byte
      // right after the first one ends nothing that began: that first
      // one came with the Esc (Alt-[, Alt-O), and the byte stands alone.
      if (e.length > 2) return Step{e.length, std::nullopt};
      break;
    case Extent::What::NotOneOfOurs: break;
  }
  // The Esc key alone; so is an Esc after an Esc that begins no sequence.
  if (front.size() == 1 || after_esc) return Step{1, Key{keys::kEsc, 0}};
  // Esc and the key that came with it: that key with Alt, as most
  // terminals send it. An Esc there may begin a sequence: Alt with its key
  // (rxvt sends Alt with an arrow so); else it is Alt-Esc.
  const std::optional<Step> held = next_key(front.substr(1), full, final, true);
  if (!held) return std::nullopt;
  return Step{1 + held->length, held->key ? with_alt(*held->key) : std::nullopt};
}

bool KeyDecoder::decode_one(std::deque<Key>& keys, bool final) {
  const std::string_view front = std::string_view(pending_).substr(0, kLongestSequence);
  const std::optional<Step> step = next_key(front, front.size() == kLongestSequence, final);
  if (!step) return false;
  pending_.erase(0, step->length);
  if (step->key) keys.push_back(*step->key);
  return true;
}

}  // namespace sumcheck
