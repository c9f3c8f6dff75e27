#include "keys/console_key_source_win32.h"

#include <optional>

namespace sumcheck {

namespace {

// The keys of the vocabulary's table: the virtual key a console gives each,
// and its scan code, for records that carry no virtual key.
struct Named {
  WORD virtual_key;
  WORD scan;
  NamedKey key;
};
constexpr Named kNamed[] = {
    {VK_F1, 59, NamedKey::F1},      {VK_F2, 60, NamedKey::F2},       {VK_F3, 61, NamedKey::F3},
    {VK_F4, 62, NamedKey::F4},      {VK_F5, 63, NamedKey::F5},       {VK_F6, 64, NamedKey::F6},
    {VK_F7, 65, NamedKey::F7},      {VK_F8, 66, NamedKey::F8},       {VK_F9, 67, NamedKey::F9},
    {VK_F10, 68, NamedKey::F10},    {VK_F11, 87, NamedKey::F11},     {VK_F12, 88, NamedKey::F12},
    {VK_HOME, 71, NamedKey::Home},  {VK_UP, 72, NamedKey::Up},       {VK_PRIOR, 73, NamedKey::PgUp},
    {VK_LEFT, 75, NamedKey::Left},  {VK_RIGHT, 77, NamedKey::Right}, {VK_END, 79, NamedKey::End},
    {VK_DOWN, 80, NamedKey::Down},  {VK_NEXT, 81, NamedKey::PgDn},   {VK_INSERT, 82, NamedKey::Ins},
    {VK_DELETE, 83, NamedKey::Del},
};

// The keypad's keys with Num Lock off share the grey keys' virtual keys and
// scan codes; a console marks the grey ones enhanced, Wine's never does.
// Either way they are the same key of the table.
std::optional<NamedKey> named_key(const KEY_EVENT_RECORD& r) {
  for (const Named& n : kNamed) {
    if (r.wVirtualKeyCode == n.virtual_key) return n.key;
  }
  if (r.wVirtualKeyCode == 0 && r.uChar.UnicodeChar == 0) {
    for (const Named& n : kNamed) {
      if (r.wVirtualScanCode == n.scan) return n.key;
    }
  }
  return std::nullopt;
}

bool modifier_or_lock(WORD virtual_key) {
  switch (virtual_key) {
    case VK_SHIFT:
    case VK_CONTROL:
    case VK_MENU:
    case VK_LSHIFT:
    case VK_RSHIFT:
    case VK_LCONTROL:
    case VK_RCONTROL:
    case VK_LMENU:
    case VK_RMENU:
    case VK_LWIN:
    case VK_RWIN:
    case VK_CAPITAL:
    case VK_NUMLOCK:
    case VK_SCROLL: return true;
    default: return false;
  }
}

// The character's code: ASCII as it is; beyond it, its one byte in the
// code page, or none.
std::optional<unsigned char> character_code(wchar_t c, unsigned code_page) {
  if (c < 0x80) return static_cast<unsigned char>(c);
  char bytes[4];
  BOOL defaulted = FALSE;
  const int n =
      ::WideCharToMultiByte(code_page, WC_NO_BEST_FIT_CHARS, &c, 1, bytes, sizeof bytes, nullptr, &defaulted);
  if (n != 1 || defaulted) return std::nullopt;
  return static_cast<unsigned char>(bytes[0]);
}

std::optional<Key> key_of(const KEY_EVENT_RECORD& r, unsigned code_page) {
  if (!r.bKeyDown || modifier_or_lock(r.wVirtualKeyCode)) return std::nullopt;
  const DWORD state = r.dwControlKeyState;
  const Modifiers mods{(state & SHIFT_PRESSED) != 0, (state & (LEFT_CTRL_PRESSED | RIGHT_CTRL_PRESSED)) != 0,
                       (state & (LEFT_ALT_PRESSED | RIGHT_ALT_PRESSED)) != 0};
  if (const std::optional<NamedKey> named = named_key(r)) return extended_key(*named, mods);
  const wchar_t c = r.uChar.UnicodeChar;
  if (r.wVirtualKeyCode == VK_ESCAPE) return Key{keys::kEsc, 0};  // Wine gives it no character
  if (r.wVirtualKeyCode == VK_TAB && mods.shift && !mods.ctrl && !mods.alt) return Key{0, scan::kShiftTab};
  if (c == 0) {
    // Ctrl-2 and Ctrl-Space (Ctrl-@) give NUL; every other key without a
    // character (keypad 5 with Num Lock off, the menu key) has no code.
    if (mods.ctrl && (r.wVirtualKeyCode == '2' || r.wVirtualKeyCode == VK_SPACE))
      return Key{0, scan::kCtrlAt};
    return std::nullopt;
  }
  // Alt with a character key is an extended key on the PC: 0 and the key's
  // scan code. Ctrl with Alt is AltGr, which types the character.
  if (mods.alt && !mods.ctrl) {
    if (r.wVirtualScanCode == 0 || r.wVirtualScanCode > 0xFF) return std::nullopt;
    return Key{0, static_cast<unsigned char>(r.wVirtualScanCode)};
  }
  const std::optional<unsigned char> code = character_code(c, code_page);
  if (!code) return std::nullopt;
  if (*code == 0) return Key{0, scan::kCtrlAt};  // never an extended key without a scan code
  return Key{*code, 0};
}

}  // namespace

void keys_from_record(const KEY_EVENT_RECORD& record, unsigned code_page, std::deque<Key>& keys) {
  const std::optional<Key> key = key_of(record, code_page);
  if (!key) return;
  for (WORD i = 0; i < record.wRepeatCount || i == 0; ++i) keys.push_back(*key);
}

ConsoleKeySource::ConsoleKeySource(HANDLE in)
    : QueuedKeySource(false), in_(in), code_page_(::GetConsoleCP()) {
  if (code_page_ == 0) code_page_ = CP_OEMCP;
}

void ConsoleKeySource::read_some(bool block, bool input) {
  if (input_ended()) return;
  // A poll waits zero time on the handle before it counts: Wine's terminal
  // console reads what was typed only when a program waits on its input
  // (the count alone stays 0), and in Windows' own console it costs nothing.
  if (::WaitForSingleObject(in_, block ? INFINITE : 0) == WAIT_FAILED) {
    end_input();  // the console is gone
    return;
  }
  DWORD waiting = 0;
  if (!::GetNumberOfConsoleInputEvents(in_, &waiting)) {
    end_input();
    return;
  }
  INPUT_RECORD records[128];
  std::deque<Key> keys;
  while (waiting > 0) {
    DWORD got = 0;
    const DWORD want = waiting < 128 ? waiting : 128;
    if (!::ReadConsoleInputW(in_, records, want, &got) || got == 0) {
      end_input();
      return;
    }
    for (DWORD i = 0; i < got; ++i) {
      if (records[i].EventType == KEY_EVENT) {
        if (input) keys_from_record(records[i].Event.KeyEvent, code_page_, keys);
      } else if (records[i].EventType == WINDOW_BUFFER_SIZE_EVENT) {
        note_wake();
      }
    }
    add(keys);
    keys.clear();
    waiting -= got < waiting ? got : waiting;
  }
}

}  // namespace sumcheck
