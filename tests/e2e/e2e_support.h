// Helpers for driving the built program: temp copies of the distribution,
// shell commands, and a private tmux server with an 80x25 terminal.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace sumcheck::e2e {

namespace fs = std::filesystem;

// A temp folder, removed with everything in it at the end.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

// A copy of the sample distribution in `dir`.
void copy_distribution(const fs::path& dir);

// Runs `command` with /bin/sh; returns its exit status (-1 if it died).
int run_shell(const std::string& command);
std::string read_text(const fs::path& path);
// Single-quoted for the shell.
std::string quoted(const std::string& s);

std::string program();  // the built sumcheck
// The same program built with short limits for the print spooler (3 s for
// an answer, 5 s for the job, where the shipped one waits 15 and 60), for
// the tests that would otherwise wait them out; built only with the tests.
std::string short_limits_program();
// A copy of the built sumcheck in `folder`, for a run as another user, who
// may not enter the checkout (a clone under /root, a 0700 folder): the
// copy and the folder are open to all. Returns the copy's path.
std::string program_copy_for_others(const fs::path& folder);

// `command`, which starts the program, as the tests run it: as it stands,
// or, with SUMCHECK_E2E_WRAPPER=sh in the environment, under a shell that
// waits for it (the program is not the exec'd child), as `make run` starts it.
std::string as_started(const std::string& command);

// Runs the program in `dir` inside tmux (with `env` assignments before it),
// keeping its process id (.pid), the terminal's modes from before and after
// (.stty-before, .stty-after) and its exit status (.exit) in files there.
std::string terminal_command(const fs::path& dir, const std::string& args = "", const std::string& env = "",
                             const std::string& binary = program());
// Sends `signal` (a name or number, as kill takes it) to the program whose
// process id is in `dir`/.pid; kill's exit status.
int signal_program(const fs::path& dir, const std::string& signal);
// A command prefix that runs what follows under strace with `fault`
// injected into every `call` on `path` (threads included); the leak
// checker of a sanitized build cannot work under ptrace.
std::string inject_fault(const std::string& path, const std::string& call, const std::string& fault);

// What the tests wait for: the verification run's closing prompt; the
// calculation mode's questions (before the table, at its pause, whether to
// print, which rows) and its last line.
extern const std::string kClosingPrompt;
extern const std::string kDisplay;
extern const std::string kPause;
extern const std::string kPrint;
extern const std::string kSelect;
extern const std::string kDone;

// The four faults of a typical damaged copy: entry 2 (full check) missing,
// a byte of entry 7 (full check) changed, entry 12 (presence only) missing,
// entry 13 (length tolerance) cut to four fifths of its length.
void damage(const fs::path& dir);
// Entry 5 of the copy in `dir` made a file that takes minutes to sum (256
// GiB of zeros, sparse: it takes no room), and the start of the progress
// line while it is summed.
void make_summing_slow(const fs::path& dir);
extern const std::string kSummingEntry5;
// The last ten rows of an 80x25 terminal at the closing prompt over a
// damaged copy, on every platform: those of the README's tour.
std::vector<std::string> damaged_copy_last_rows();
// The end of what a pipe gets from a run over such a copy with no input:
// the progress lines once each, as they finally stood, then the report.
std::string damaged_copy_pipe_tail();
// The screen that the README's tour shows (between its markers), and the
// same form of `rows`: each row and a newline, trailing empty rows dropped.
std::string readme_tour_screen();
std::string as_tour_screen(const std::vector<std::string>& rows);

// A tmux server of our own with one window of the given size.
class Tmux {
 public:
  Tmux(const fs::path& workdir, const std::string& command, int columns = 80, int rows = 25);
  ~Tmux();
  Tmux(const Tmux&) = delete;
  Tmux& operator=(const Tmux&) = delete;

  // The rows of the window, trailing blanks removed.
  std::vector<std::string> screen() const;
  // "x,y,visible" of the cursor.
  std::string cursor() const;
  // The terminal device of the window, e.g. /dev/pts/3.
  std::string pane_tty() const;
  void send_keys(const std::string& keys) const;  // tmux key names, e.g. "Enter"
  // Any tmux command for this server, e.g. "resize-window -x 100 -y 30".
  std::string tmux(const std::string& args) const;
  void send_text(const std::string& text) const;  // literally
  // Waits until `done` holds for the screen (true) or the time is up (false).
  bool wait_for(const std::function<bool(const std::vector<std::string>&)>& done,
                std::chrono::milliseconds limit = std::chrono::seconds(20)) const;
  bool wait_for_text(const std::string& text) const;
  // Waits until the cursor stands as given (a frame may be seen half drawn).
  bool wait_for_cursor(const std::string& expected) const;

 private:
  fs::path socket_;
  static int next_server_;
};

// Whether a row holds `text`.
bool any_row(const std::vector<std::string>& rows, const std::string& text);
// Answers the calculation mode's two questions before the print question
// (with Enter, as each comes); false if one never came.
bool through_the_table(const Tmux& term);

// True once `path` exists, waiting up to `limit`.
bool wait_for_file(const fs::path& path, std::chrono::milliseconds limit = std::chrono::seconds(20));
// True once the file at `path` holds `text`, waiting up to `limit`.
bool wait_for_text_in(const fs::path& path, const std::string& text,
                      std::chrono::milliseconds limit = std::chrono::seconds(20));

}  // namespace sumcheck::e2e
