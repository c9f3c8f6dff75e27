/*
 * Starts the sumcheck program through the shell inside a tmux server of its own and watches it
 * from outside by polling. terminal_command builds the command line, the Tmux constructor runs it
 * in a detached session, and the waits then look again and again at the screen, the cursor or
 * files until something shows or time runs out. The files .pid, .exit and .stty-after, which that
 * command line writes into the distribution copy, carry the program's state back to signal_program
 * and the tests. Other helpers prepare damaged or slow copies and the expected screens taken from
 * the README.
 */
#include "e2e_support.h"

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace sumcheck::e2e {

// mkdtemp replaces the six X's in place, so pattern holds the real folder name afterwards.
TempDir::TempDir() {
  std::string pattern = (fs::temp_directory_path() / "sumcheck-e2e-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ec;
  // Permissions come back first: a folder that a test closed to its owner could not be emptied.
  run_shell("chmod -R u+rwX " + quoted(path_.string()) + " 2>/dev/null");
  // With an error code remove_all reports a failure there and does not throw out of the
  // destructor.
  fs::remove_all(path_, ec);
}

void copy_distribution(const fs::path& dir) {
  fs::copy(fs::path(SUMCHECK_SOURCE_DIR) / "distribution", dir, fs::copy_options::recursive);
}

int run_shell(const std::string& command) {
  const int status = std::system(command.c_str());
  // system() gives a wait status, not an exit code: on Linux exit 3 arrives as 768 and is unpacked
  // to 3 here.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A file that cannot be opened reads as an empty string. Binary mode keeps a printed report's
// "\r\n" as it is.
std::string read_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::string quoted(const std::string& s) {
  std::string out = "'";
  // Nothing can be escaped inside single quotes, so each quote closes the string, adds an escaped
  // one and opens it again: it's becomes 'it'\''s'.
  for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

std::string program() {
  return SUMCHECK_PROGRAM;
}

std::string short_limits_program() {
  return SUMCHECK_SHORT_LIMITS_PROGRAM;
}

std::string program_copy_for_others(const fs::path& folder) {
  const fs::path copy = folder / "sumcheck";
  fs::copy_file(program(), copy, fs::copy_options::overwrite_existing);
  fs::permissions(copy, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                            fs::perms::others_read | fs::perms::others_exec);
  // Only the right to pass through is added: a folder of mode 0700 becomes 0711, which others can
  // enter but not list.
  fs::permissions(folder, fs::perms::group_exec | fs::perms::others_exec, fs::perm_options::add);
  return copy.string();
}

std::string as_started(const std::string& command) {
  const char* wrapper = std::getenv("SUMCHECK_E2E_WRAPPER");
  if (wrapper == nullptr || *wrapper == '\0') return command;
  if (std::string(wrapper) != "sh") throw std::runtime_error("SUMCHECK_E2E_WRAPPER is sh or empty");
  // The trailing exit gives the shell something left to do, so it cannot replace itself with the
  // command and stays as the waiting parent.
  return "sh -c " + quoted(command + "; exit $?");
}

std::string terminal_command(const fs::path& dir, const std::string& args, const std::string& env,
                             const std::string& binary) {
  const std::string d = quoted(dir.string());
  // exec keeps the shell's process id, so the number in .pid becomes the program's own. The order
  // at the end matters: .exit is written before .stty-after, so whoever has waited for .stty-after
  // can read .exit. The sleep keeps the pane open, so that the last screen can still be captured.
  return "cd " + d + " && stty -g > .stty-before; " + env + " " +
         as_started("sh -c " + quoted("echo $$ > .pid; exec " + quoted(binary) + " " + args)) +
         "; echo $? > .exit; stty -g > .stty-after; sleep 120";
}

int signal_program(const fs::path& dir, const std::string& signal) {
  return run_shell("kill -" + signal + " $(cat " + quoted((dir / ".pid").string()) + ")");
}

std::string inject_fault(const std::string& path, const std::string& call, const std::string& fault) {
  return "env ASAN_OPTIONS=detect_leaks=0 strace -f -qq -o /dev/null -P " + quoted(path) +
         " -e trace=" + call + " -e inject=" + call + ":" + fault;
}

void damage(const fs::path& dir) {
  fs::remove(dir / "INSTALL.TXT");
  {
    // Opening for both reading and writing keeps the contents; writing alone would truncate the
    // file. One byte is overwritten, so the length stays the same.
    std::fstream f(dir / "estuary.tdc", std::ios::in | std::ios::out | std::ios::binary);
    f.seekp(100);
    f.put('#');
  }
  fs::remove(dir / "STATION1.DAT");
  const auto size = fs::file_size(dir / "STATION2.DAT");
  // Rounded so that the file never becomes empty: 1000 bytes become 999 * 4 / 5 + 1 = 800, and 1
  // byte stays 1.
  fs::resize_file(dir / "STATION2.DAT", (size - 1) * 4 / 5 + 1);
}

const std::string kClosingPrompt = "CHECK SUM PROGRAM COMPLETE HIT ENTER TO RETURN TO DOS OR WINDOWS?";
const std::string kDisplay = "HIT ENTER TO DISPLAY SUMCHECKS?";
const std::string kPause = "Hit enter to continue ?";
const std::string kPrint = "Want to print these out y/n?";
// The uneven spacing counts, as the waits search a row for exactly this text.
const std::string kSelect = "Want all  or just the failed   A or F  ?";
const std::string kDone = "Were all done!!!";

void make_summing_slow(const fs::path& dir) {
  fs::remove(dir / "TIDECALC.EXE");
  std::ofstream(dir / "TIDECALC.EXE").close();
  // The file was made anew and empty, so its whole length is a hole. The wide type is needed
  // because 1 << 38 does not fit a 32-bit int.
  fs::resize_file(dir / "TIDECALC.EXE", std::uintmax_t{1} << 38);
}

const std::string kSummingEntry5 = "doing file 5  of  21";

std::vector<std::string> damaged_copy_last_rows() {
  // The README's tour is that screen: its last ten rows, the blank ones
  // below the prompt included.
  std::vector<std::string> rows;
  std::istringstream tour(readme_tour_screen());
  for (std::string row; std::getline(tour, row);) rows.push_back(row);
  // The README may leave out blank rows at the bottom; they are filled in up to 25 before rows 16
  // to 25 are taken.
  rows.resize(25);
  return std::vector<std::string>(rows.begin() + 15, rows.end());
}

std::string damaged_copy_pipe_tail() {
  return "doing file 21  of  21  percent file done  99             File  2 INSTALL.TXT\n"
         " does not exist! \n"
         "File  7 estuary.tdc did not pass check!\n"
         "File  12 STATION1.DATdoes not exist!\n"
         "File 13 STATION2.DAT is wrong length\n"
         "\n"
         "Some files are missing, the wrong length or did not pass sumcheck\n"
         "\n" +
         kClosingPrompt + " \n";
}

std::string readme_tour_screen() {
  const std::string readme = read_text(fs::path(SUMCHECK_SOURCE_DIR) / "README.md");
  // Both markers include the code fence, so only the rows between the fences are returned.
  const std::string begin = "<!-- tour-screen-begin -->\n```\n", end = "```\n<!-- tour-screen-end -->";
  const auto from = readme.find(begin), to = readme.find(end);
  if (from == std::string::npos || to == std::string::npos) return "<no tour in README.md>";
  return readme.substr(from + begin.size(), to - from - begin.size());
}

// Rows "a", "", "" give "a\n\n\n" and end as "a\n"; a wholly blank screen ends as a single
// newline.
std::string as_tour_screen(const std::vector<std::string>& rows) {
  std::string shown;
  for (const auto& r : rows) shown += r + "\n";
  while (shown.ends_with("\n\n")) shown.pop_back();
  return shown;
}

namespace {

// The exit status is dropped: a command that fails without output looks like one that had nothing
// to say.
std::string capture(const std::string& command) {
  std::string out;
  FILE* p = ::popen(command.c_str(), "r");
  if (p == nullptr) return out;
  std::array<char, 4096> buf{};
  std::size_t n;
  while ((n = std::fread(buf.data(), 1, buf.size(), p)) > 0) out.append(buf.data(), n);
  ::pclose(p);
  return out;
}

}  // namespace

Tmux::Tmux(const fs::path& workdir, const std::string& command, int columns, int rows)
    // A server of its own each time: a new one on the socket of one just
    // killed may find it still going away.
    : socket_(workdir / (".tmux-" + std::to_string(::getpid()) + "-" + std::to_string(next_server_++))) {
  // The empty configuration keeps the user's own tmux settings out of the tests.
  tmux("-f /dev/null new-session -d -x " + std::to_string(columns) + " -y " + std::to_string(rows) + " -c " +
       quoted(workdir.string()) + " " + quoted(command));
  // The status line would take a row from the window, so it goes before the exact size is set.
  tmux("set-option -g status off");
  tmux("resize-window -x " + std::to_string(columns) + " -y " + std::to_string(rows));
}

int Tmux::next_server_ = 0;

Tmux::~Tmux() {
  // This also ends what the pane still runs, such as the closing sleep. The socket lies in the
  // work folder, so a Tmux should be declared after the TempDir that holds it.
  tmux("kill-server");
}

std::string Tmux::tmux(const std::string& args) const {
  return capture("tmux -S " + quoted(socket_.string()) + " " + args + " 2>/dev/null");
}

std::vector<std::string> Tmux::screen() const {
  std::vector<std::string> rows;
  std::stringstream in(tmux("capture-pane -p"));
  for (std::string line; std::getline(in, line);) rows.push_back(line);
  return rows;
}

std::string Tmux::cursor() const {
  // Both positions count from zero: "0,24,1" is a visible cursor at the first column of the 25th
  // row.
  std::string s = tmux("display-message -p '#{cursor_x},#{cursor_y},#{cursor_flag}'");
  while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
  return s;
}

std::string Tmux::pane_tty() const {
  std::string s = tmux("display-message -p '#{pane_tty}'");
  while (!s.empty() && s.back() == '\n') s.pop_back();
  return s;
}

void Tmux::send_keys(const std::string& keys) const {
  // Left unquoted, so several key names separated by spaces can go in one call.
  tmux("send-keys " + keys);
}
void Tmux::send_text(const std::string& text) const {
  tmux("send-keys -l " + quoted(text));
}

namespace {

// The pauses between two looks of a wait: short at first, for what comes
// at once, then longer, up to 50 ms, for what takes its time.
class Backoff {
 public:
  void pause() {
    std::this_thread::sleep_for(pause_);
    // The pauses run 5, 10, 20, 40 and then 50 ms each time.
    pause_ = std::min(pause_ * 2, std::chrono::milliseconds(50));
  }

 private:
  std::chrono::milliseconds pause_{5};
};

}  // namespace

bool Tmux::wait_for(const std::function<bool(const std::vector<std::string>&)>& done,
                    std::chrono::milliseconds limit) const {
  const auto end = std::chrono::steady_clock::now() + limit;
  Backoff backoff;
  while (std::chrono::steady_clock::now() < end) {
    if (done(screen())) return true;
    backoff.pause();
  }
  // One last look, for a change that came during the final pause.
  return done(screen());
}

// The text must stand within one row, and text left over from an earlier step counts at once.
bool Tmux::wait_for_text(const std::string& text) const {
  return wait_for([&](const std::vector<std::string>& rows) { return any_row(rows, text); });
}

bool Tmux::wait_for_cursor(const std::string& expected) const {
  return wait_for([&](const std::vector<std::string>&) { return cursor() == expected; });
}

bool any_row(const std::vector<std::string>& rows, const std::string& text) {
  return std::any_of(rows.begin(), rows.end(),
                     [&](const std::string& r) { return r.find(text) != std::string::npos; });
}

// Returns right after the second Enter; the caller still has to wait for the print question.
bool through_the_table(const Tmux& term) {
  for (const std::string* prompt : {&kDisplay, &kPause}) {
    if (!term.wait_for_text(*prompt)) return false;
    term.send_keys("Enter");
  }
  return true;
}

bool wait_for_file(const fs::path& path, std::chrono::milliseconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  Backoff backoff;
  while (std::chrono::steady_clock::now() < end) {
    // The shell creates a redirected file before anything is written to it, so an empty file does
    // not count yet.
    if (fs::exists(path) && fs::file_size(path) > 0) return true;
    backoff.pause();
  }
  return false;
}

bool wait_for_text_in(const fs::path& path, const std::string& text, std::chrono::milliseconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  Backoff backoff;
  while (std::chrono::steady_clock::now() < end) {
    std::error_code ec;
    // With the error code a failed check counts as not there yet and the wait goes on.
    if (fs::exists(path, ec) && read_text(path).find(text) != std::string::npos) return true;
    backoff.pause();
  }
  return false;
}

}  // namespace sumcheck::e2e
