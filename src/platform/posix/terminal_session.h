// The terminal as the program borrows it: raw keyboard mode, the bytes that
// give it back, and the signal handlers that give it back on SIGINT,
// SIGTERM and SIGHUP. The only global state of the program lives here.
#pragma once

#include <string_view>

namespace sumcheck::terminal_session {

// Puts `tty_fd` into raw mode (no line editing, no echo, signals kept),
// saving its modes for the restore. With TCSANOW: keys typed ahead stay.
bool enter_raw_mode(int tty_fd);

// Installs the handlers that restore the terminal, then let the signal end
// the program with its usual status (SIGINT, SIGTERM, SIGHUP, SIGQUIT and
// the crash signals), or stop it (SIGTSTP: raw mode again and a repaint
// when it goes on). Writes the restore bytes to `out_fd`.
void install_signal_restore(int out_fd);

// The bytes that give the terminal back, as they stand after the latest
// frame; written from the signal handlers with write() alone.
void set_restore_bytes(std::string_view bytes);

// The normal way back: the restore bytes written, the saved modes put back.
// Safe to call more than once.
void restore();

// The wake: readable, with a byte in it, after SIGWINCH and after a stop
// (Ctrl-Z) when the program goes on: the terminal wants everything drawn
// again. The key source is its one reader and drains it. -1 until
// install_signal_restore made it.
int wake_fd();

}  // namespace sumcheck::terminal_session
