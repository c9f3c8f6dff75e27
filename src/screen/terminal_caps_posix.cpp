/*
 * Turns the terminfo entry named by TERM into output strings and a table from key sequences to
 * scan codes. setupterm has to come first, since each later lookup reads the terminal it made
 * current. A terminal without cursor addressing or a clear string gives no description at all; the
 * other strings may stay empty. The window size is asked of the kernel instead.
 */
#include "screen/terminal_caps.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

// Last: the terminfo headers define many lower-case macros.
#include <curses.h>
#include <term.h>

namespace sumcheck {

namespace {

// The capability's text without its "$<...>" padding, or empty.
std::string capability(const char* name) {
  const char* value = tigetstr(const_cast<char*>(name));
  // terminfo's own marker for "not a string capability" is (char *) -1.
  const auto* not_a_string = reinterpret_cast<const char*>(-1);  // NOLINT(performance-no-int-to-ptr)
  if (value == nullptr || value == not_a_string) return {};
  std::string out;
  for (const char* p = value; *p != '\0'; ++p) {
    if (p[0] == '$' && p[1] == '<') {
      const char* close = std::strchr(p, '>');
      if (close != nullptr) {
        // The loop's ++p then steps past the '>', so "A$<5>B" gives "AB"; a "$<" that is never
        // closed is kept as text.
        p = close;
        continue;
      }
    }
    out.push_back(*p);
  }
  return out;
}

}  // namespace

std::optional<TerminalDescription> load_terminal_description(int fd) {
  const char* term = std::getenv("TERM");
  if (term == nullptr || *term == '\0' || std::strcmp(term, "dumb") == 0) return std::nullopt;
  int err = 0;
  // Given a null error pointer, setupterm would print a message and exit on failure; with err it
  // returns.
  if (setupterm(nullptr, fd, &err) != OK) return std::nullopt;
  const std::string cup = capability("cup");
  if (cup.empty()) return std::nullopt;

  TerminalDescription d;
  d.caps.clear = capability("clear");
  if (d.caps.clear.empty()) return std::nullopt;
  d.caps.civis = capability("civis");
  d.caps.cnorm = capability("cnorm");
  d.caps.sgr0 = capability("sgr0");
  d.caps.smkx = capability("smkx");
  d.caps.rmkx = capability("rmkx");
  d.caps.last_cell_scrolls =
      tigetflag(const_cast<char*>("am")) > 0 && tigetflag(const_cast<char*>("xenl")) <= 0;
  // Captures cup by value because the lambda outlives this call.
  d.caps.move = [cup](int row, int column) {
    const char* s = tiparm(cup.c_str(), row, column);
    return s == nullptr ? std::string() : std::string(s);
  };
  const std::string ed = capability("ed");
  std::string home = capability("home");
  if (home.empty()) home = d.caps.move(0, 0);
  d.caps.repaint = ed.empty() || home.empty() ? d.caps.clear : home + ed;

  const struct {
    const char* name;
    unsigned char scan;
  } named_keys[] = {
      {"kcub1", scan::kLeft}, {"kcuf1", scan::kRight}, {"kcuu1", scan::kUp},  {"kcud1", scan::kDown},
      {"khome", scan::kHome}, {"kend", scan::kEnd},    {"kich1", scan::kIns}, {"kdch1", scan::kDel},
      {"kpp", scan::kPgUp},   {"knp", scan::kPgDn},    {"kf11", scan::kF11},  {"kf12", scan::kF12},
  };
  for (const auto& k : named_keys) {
    const std::string s = capability(k.name);
    if (!s.empty()) d.keys.push_back({s, Key{0, k.scan}});
  }
  // Relies on the scan codes of F1 to F10 being consecutive: kf3 gets kF1 + 2.
  for (int i = 1; i <= 10; ++i) {
    const std::string s = capability(("kf" + std::to_string(i)).c_str());
    if (!s.empty()) d.keys.push_back({s, Key{0, static_cast<unsigned char>(scan::kF1 + i - 1)}});
  }
  return d;
}

// Leaves both counts untouched when the ioctl fails or reports a zero size, so the caller must set
// them beforehand.
void terminal_size(int fd, int& row_count, int& column_count) {
  winsize ws{};
  if (::ioctl(fd, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0) {
    row_count = ws.ws_row;
    column_count = ws.ws_col;
  }
}

}  // namespace sumcheck
