// The console as the program borrows it: the keyboard's input mode, the
// cursor's shape and visibility, and the handler that gives them back when
// Ctrl-C, Ctrl-Break, the closing of the window, a logoff or a shutdown
// ends the program, or when it crashes. The only global state of the
// Windows program lives here.
#pragma once

#include <windows.h>

namespace sumcheck::console_session {

// Saves the input mode of `in` and the cursor of `out` (either or both may be
// nullptr: not a console) and installs the console control handler and the
// crash filter.
void begin(HANDLE in, HANDLE out);

// Key records as they are pressed: no line editing, no echo, no mouse, no
// terminal sequences; window size events on; Ctrl-C stays a signal.
bool enter_key_mode();

// Where the cursor goes when the console is given back: the output
// position as the latest frame left it.
void set_cursor_home(COORD position);

// Held while a frame is drawn, so that the handler gives the console back
// between frames and never in the middle of one. False once the console
// has been given back: nothing more is drawn.
class FrameLock {
 public:
  FrameLock();
  ~FrameLock();
  FrameLock(const FrameLock&) = delete;
  FrameLock& operator=(const FrameLock&) = delete;
  explicit operator bool() const { return open_; }

 private:
  bool open_;
};

// The normal way back: the input mode, the cursor's shape and visibility
// as they were, the cursor at its home. Safe to call more than once.
void restore();

// What the program must still do when the handler ends it, once the console
// is given back: `last_words(context)`, on the handler's thread (a print
// job half sent is deleted); nullptr, nothing. The one that set it takes it
// back before `context` goes; a call under way is waited for.
void set_last_words(void (*last_words)(void*), void* context);

// What the control handler does for an event before the program ends: the
// console given back, then the last words. Tests call it for the events
// they cannot send.
void give_back_for(DWORD event);

// The handler: give_back_for, then the end Windows gives an interrupted
// program, exit status STATUS_CONTROL_C_EXIT (0xC000013A), the same under
// Wine, whose own handler would end it with 0.
BOOL WINAPI control_handler(DWORD event);

}  // namespace sumcheck::console_session
