// The terminal as the program borrows it: raw keyboard mode, the bytes that
// give it back, and the signal handlers that give it back before a signal
// ends or stops the program and take it again when the program goes on.
// The only global state of the program lives here.
#pragma once

#include <chrono>
#include <string_view>

namespace sumcheck::terminal_session {

// Puts `tty_fd` into raw mode (no line editing, no echo, signals kept),
// saving its modes for the restore. With TCSANOW: keys typed ahead stay.
bool enter_raw_mode(int tty_fd);

// Installs the handlers. Every signal whose default action ends the program
// (SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGUSR1, SIGALRM, the real-time
// signals, the crash signals...) first gives the terminal back, then ends
// it with its usual status; one that was ignored when the program started
// stays ignored. SIGTSTP gives it back and stops the program. SIGCONT, after
// any stop (SIGTSTP, SIGSTOP), takes the terminal again in the foreground:
// raw mode and a wake. SIGWINCH wakes. The restore bytes go to `out_fd`.
void install_signal_restore(int out_fd);

// Whether a frame may be drawn now. After a stop the terminal was given
// back; while the program goes on in the background (Ctrl-Z, then `bg`) it
// is the shell's, and nothing of the program's goes there: no frame, no
// restore bytes, no modes. Once the program is in the foreground again
// (`fg`, which need not continue a running job), raw mode is taken again
// and the caller draws everything.
enum class Hold {
  Held,       // the terminal is the program's
  TakenBack,  // it is again, just now: draw everything
  Shells,     // the program runs in the background: draw nothing
};
Hold hold();

// The bytes that give the terminal back, as they stand after the latest
// frame; written from the signal handlers with write() alone.
void set_restore_bytes(std::string_view bytes);

// The normal way back: the restore bytes written, the saved modes put back,
// and what was typed into the program and never read dropped, so that the
// shell runs none of it. Safe to call more than once.
void restore();

// The wake: readable, with a byte in it, after SIGWINCH and when the
// program goes on in the foreground after a stop: the terminal wants
// everything drawn again. The key source is its one reader and drains it.
// -1 until install_signal_restore made it.
int wake_fd();

// How long the program has been stopped so far by the terminal's suspend
// key (SIGTSTP, from the stop until it goes on), a stop under way
// included, on the steady clock's scale; 0 before install_signal_restore.
// A process forked from the program reads the program's own count for as
// long as the program lives, so that its deadlines wait while the program
// is stopped too.
std::chrono::nanoseconds time_stopped();

}  // namespace sumcheck::terminal_session
