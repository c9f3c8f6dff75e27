#include "os/console_session_win32.h"

namespace sumcheck::console_session {

namespace {

// Plain values only: the handler runs on a thread of its own, and nothing
// here may need a destructor at the end of the process.
SRWLOCK g_lock = SRWLOCK_INIT;
HANDLE g_in = nullptr;
HANDLE g_out = nullptr;
DWORD g_in_mode = 0;
bool g_have_in_mode = false;
CONSOLE_CURSOR_INFO g_cursor{};
bool g_have_cursor = false;
COORD g_home{0, 0};
bool g_have_home = false;
bool g_given_back = false;
bool g_installed = false;
// The last words, under a lock of their own: they may take a while, and
// the console's lock is given up first.
SRWLOCK g_words_lock = SRWLOCK_INIT;
void (*g_last_words)(void*) = nullptr;
void* g_words_context = nullptr;

// With the lock held.
void give_back() {
  if (g_given_back) return;
  g_given_back = true;
  if (g_have_in_mode) ::SetConsoleMode(g_in, g_in_mode);
  if (g_have_cursor) {
    ::SetConsoleCursorInfo(g_out, &g_cursor);
    if (g_have_home) ::SetConsoleCursorPosition(g_out, g_home);
  }
}

LONG WINAPI crash_filter(EXCEPTION_POINTERS*) {
  // The crash may have come in the middle of a frame: no waiting for it.
  if (::TryAcquireSRWLockExclusive(&g_lock)) {
    give_back();
    ::ReleaseSRWLockExclusive(&g_lock);
  } else {
    give_back();
  }
  return EXCEPTION_CONTINUE_SEARCH;
}

}  // namespace

void begin(HANDLE in, HANDLE out) {
  ::AcquireSRWLockExclusive(&g_lock);
  g_in = in;
  g_out = out;
  g_have_in_mode = in != nullptr && ::GetConsoleMode(in, &g_in_mode);
  g_have_cursor = out != nullptr && ::GetConsoleCursorInfo(out, &g_cursor);
  g_have_home = false;
  g_given_back = false;
  ::ReleaseSRWLockExclusive(&g_lock);
  if (!g_installed) {
    g_installed = true;
    ::SetConsoleCtrlHandler(control_handler, TRUE);
    ::SetUnhandledExceptionFilter(crash_filter);
  }
}

bool enter_key_mode() {
  if (!g_have_in_mode) return false;
  DWORD mode = g_in_mode | ENABLE_WINDOW_INPUT | ENABLE_PROCESSED_INPUT;
  mode &= ~static_cast<DWORD>(ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT | ENABLE_MOUSE_INPUT |
                              ENABLE_VIRTUAL_TERMINAL_INPUT);
  return ::SetConsoleMode(g_in, mode) != 0;
}

void set_cursor_home(COORD position) {
  // Called by a frame, which holds the lock.
  g_home = position;
  g_have_home = true;
}

FrameLock::FrameLock() {
  ::AcquireSRWLockExclusive(&g_lock);
  open_ = !g_given_back;
}

FrameLock::~FrameLock() {
  ::ReleaseSRWLockExclusive(&g_lock);
}

void restore() {
  ::AcquireSRWLockExclusive(&g_lock);
  give_back();
  ::ReleaseSRWLockExclusive(&g_lock);
}

void set_last_words(void (*last_words)(void*), void* context) {
  ::AcquireSRWLockExclusive(&g_words_lock);
  g_last_words = last_words;
  g_words_context = context;
  ::ReleaseSRWLockExclusive(&g_words_lock);
}

void give_back_for(DWORD event) {
  static_cast<void>(event);  // every event that reaches here ends the program
  ::AcquireSRWLockExclusive(&g_lock);
  give_back();
  ::ReleaseSRWLockExclusive(&g_lock);
  ::AcquireSRWLockExclusive(&g_words_lock);
  if (g_last_words != nullptr) g_last_words(g_words_context);
  ::ReleaseSRWLockExclusive(&g_words_lock);
}

BOOL WINAPI control_handler(DWORD event) {
  give_back_for(event);
  // No frame is drawn after this (FrameLock), and the end is the one the
  // system's own handler gives on Windows.
  ::ExitProcess(static_cast<UINT>(STATUS_CONTROL_C_EXIT));
}

}  // namespace sumcheck::console_session
