// The key vocabulary: one keystroke as the PC keyboard delivers it, the
// character codes the system gives a meaning, and the one table of the PC
// keyboard's scan codes for its extended keys, plain and with Shift, Ctrl
// or Alt, and for the character keys with Alt. Every platform turns what
// its keyboard sends into these codes.
#pragma once

#include <optional>

namespace sumcheck {

// One keystroke: a character code, or 0 and a scan code for an extended key
// (function keys, arrows, Home, End, Insert, Delete, PgUp, PgDn).
struct Key {
  unsigned char code = 0;
  unsigned char scan = 0;
  friend bool operator==(const Key&, const Key&) = default;
};

namespace keys {
inline constexpr unsigned char kBackspace = 8;
inline constexpr unsigned char kTab = 9;
inline constexpr unsigned char kEnter = 13;
inline constexpr unsigned char kEsc = 27;
}  // namespace keys

// The keys that have an extended code of their own, in the table's order.
// clang-format off
enum class NamedKey {
  F1, F2, F3, F4, F5, F6, F7, F8, F9, F10, F11, F12,
  Home, Up, PgUp, Left, Right, End, Down, PgDn, Ins, Del,
};
// clang-format on

struct Modifiers {
  bool shift = false;
  bool ctrl = false;
  bool alt = false;
};

// The scan code the PC keyboard gives for `key` with `mods`. Alt wins over
// Ctrl and Ctrl over Shift; where the PC has no code of its own for a
// combination (Shift with an arrow or with Home), it gives the plain key's.
constexpr unsigned char pc_scan_code(NamedKey key, Modifiers mods = {}) {
  struct Codes {
    unsigned char plain, shift, ctrl, alt;
  };
  // clang-format off
  constexpr Codes kTable[] = {
      // plain, shift, ctrl, alt
      {  59,   84,   94,  104},  // F1
      {  60,   85,   95,  105},  // F2
      {  61,   86,   96,  106},  // F3
      {  62,   87,   97,  107},  // F4
      {  63,   88,   98,  108},  // F5
      {  64,   89,   99,  109},  // F6
      {  65,   90,  100,  110},  // F7
      {  66,   91,  101,  111},  // F8
      {  67,   92,  102,  112},  // F9
      {  68,   93,  103,  113},  // F10
      { 133,  135,  137,  139},  // F11
      { 134,  136,  138,  140},  // F12
      {  71,   71,  119,  151},  // Home
      {  72,   72,  141,  152},  // Up
      {  73,   73,  132,  153},  // PgUp
      {  75,   75,  115,  155},  // Left
      {  77,   77,  116,  157},  // Right
      {  79,   79,  117,  159},  // End
      {  80,   80,  145,  160},  // Down
      {  81,   81,  118,  161},  // PgDn
      {  82,   82,  146,  162},  // Ins
      {  83,   83,  147,  163},  // Del
  };
  // clang-format on
  const Codes& c = kTable[static_cast<int>(key)];
  return mods.alt ? c.alt : mods.ctrl ? c.ctrl : mods.shift ? c.shift : c.plain;
}

constexpr Key extended_key(NamedKey key, Modifiers mods = {}) {
  return Key{0, pc_scan_code(key, mods)};
}

// The scan code the PC keyboard gives for Alt with the key that types
// character `c` on its US layout (Shift makes no difference: Alt-A is
// Alt-a), or 0 where Alt with that key gives none (a control character
// other than Backspace, Tab, Enter and Esc; codes from 128). The digit row
// has codes of its own with Alt, 120-131; every other key gives its own
// scan code.
constexpr unsigned char pc_alt_scan_code(unsigned char c) {
  // clang-format off
  constexpr struct {
    const char* keys;  // the characters of a row of keys, without and then with Shift
    const char* shifted;
    unsigned char first;  // the Alt code of its first key
  } kRows[] = {
      {"1234567890-=", "!@#$%^&*()_+", 120},
      {"qwertyuiop[]", "QWERTYUIOP{}", 16},
      {"asdfghjkl;'`", "ASDFGHJKL:\"~", 30},
      {"\\zxcvbnm,./",  "|ZXCVBNM<>?",  43},
  };
  // clang-format on
  for (const auto& row : kRows) {
    for (unsigned char i = 0; row.keys[i] != '\0'; ++i) {
      if (static_cast<unsigned char>(row.keys[i]) == c || static_cast<unsigned char>(row.shifted[i]) == c)
        return static_cast<unsigned char>(row.first + i);
    }
  }
  switch (c) {
    case ' ': return 57;
    case keys::kBackspace: return 14;
    case keys::kTab: return 165;
    case keys::kEnter: return 28;
    case keys::kEsc: return 1;
    default: return 0;
  }
}

// The key with Alt held down as well, as the PC keyboard gives it:
// Alt's code of a character key or of a key of the table (of its plain,
// Shift or Ctrl form alike); a key that already has Alt stays as it is.
// Nothing for a key that Alt gives no code (a control character such as
// Ctrl-A, Ctrl-@, Shift-Tab, codes from 128).
constexpr std::optional<Key> with_alt(Key key) {
  if (key.code != 0) {
    const unsigned char scan = pc_alt_scan_code(key.code);
    if (scan == 0) return std::nullopt;
    return Key{0, scan};
  }
  for (int k = 0; k <= static_cast<int>(NamedKey::Del); ++k) {
    const auto named = static_cast<NamedKey>(k);
    for (const Modifiers mods :
         {Modifiers{}, Modifiers{.shift = true}, Modifiers{.ctrl = true}, Modifiers{.alt = true}}) {
      if (pc_scan_code(named, mods) == key.scan) return extended_key(named, {.alt = true});
    }
  }
  for (int c = 1; c < 128 && key.scan != 0; ++c) {
    if (pc_alt_scan_code(static_cast<unsigned char>(c)) == key.scan) return key;
  }
  return std::nullopt;
}

// The plain keys' codes by name, from the table, and the two extended
// codes of keys outside it.
namespace scan {
inline constexpr unsigned char kCtrlAt = 3;                       // NUL: Ctrl-@ (Ctrl-2, Ctrl-Space)
inline constexpr unsigned char kShiftTab = 15;                    // Shift-Tab
inline constexpr unsigned char kF1 = pc_scan_code(NamedKey::F1);  // F1-F10 are 59-68
inline constexpr unsigned char kF11 = pc_scan_code(NamedKey::F11);
inline constexpr unsigned char kF12 = pc_scan_code(NamedKey::F12);
inline constexpr unsigned char kHome = pc_scan_code(NamedKey::Home);
inline constexpr unsigned char kUp = pc_scan_code(NamedKey::Up);
inline constexpr unsigned char kPgUp = pc_scan_code(NamedKey::PgUp);
inline constexpr unsigned char kLeft = pc_scan_code(NamedKey::Left);
inline constexpr unsigned char kRight = pc_scan_code(NamedKey::Right);
inline constexpr unsigned char kEnd = pc_scan_code(NamedKey::End);
inline constexpr unsigned char kDown = pc_scan_code(NamedKey::Down);
inline constexpr unsigned char kPgDn = pc_scan_code(NamedKey::PgDn);
inline constexpr unsigned char kIns = pc_scan_code(NamedKey::Ins);
inline constexpr unsigned char kDel = pc_scan_code(NamedKey::Del);
}  // namespace scan

}  // namespace sumcheck
