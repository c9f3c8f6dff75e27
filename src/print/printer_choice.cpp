/*
 * Decides from the text of the setting alone what it names, and whether it would hit a guarded
 * file. choose_printer starts from a spooler printer and changes the kind by tests whose order
 * matters, as the forms overlap. names_a_guarded_file compares path components from the right and
 * leaves the remaining folder to the caller's function, so nothing here touches the file system.
 */
#include "print/printer_choice.h"

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <string_view>

namespace sumcheck {

namespace {

bool starts_with_ignoring_case(std::string_view s, std::string_view prefix) {
  // The size test comes first because std::equal reads as many characters of `s` as the prefix
  // has. The casts keep bytes above 127 from reaching tolower as negative numbers.
  return s.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), s.begin(), [](char a, char b) {
           return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
         });
}

// LPT1-LPT9, COM1-COM9, PRN, AUX, NUL, CON, with or without a colon.
bool dos_device_name(std::string_view s) {
  // One colon at most is dropped: "lpt2:" becomes "lpt2", while "LPT1::" keeps a colon and fails
  // the size tests below.
  if (!s.empty() && s.back() == ':') s.remove_suffix(1);
  for (std::string_view word : {"PRN", "AUX", "NUL", "CON"}) {
    if (s.size() == 3 && starts_with_ignoring_case(s, word)) return true;
  }
  for (std::string_view stem : {"LPT", "COM"}) {
    if (s.size() == 4 && starts_with_ignoring_case(s, stem) && s[3] >= '1' && s[3] <= '9') return true;
  }
  return false;
}

// \\server\printer: two names after the double backslash, no more.
bool shared_printer_name(std::string_view s) {
  // The shortest such name, \\a\b, has five characters.
  if (s.size() < 5 || s[0] != '\\' || s[1] != '\\') return false;
  const std::string_view rest = s.substr(2);
  const auto slash = rest.find('\\');
  // In \\server\office the rest is "server\office", with its only backslash at 6 and text on both
  // sides. \\server\share\sums.prn has a second one and is refused.
  return slash != std::string_view::npos && slash > 0 && slash + 1 < rest.size() &&
         rest.find('\\', slash + 1) == std::string_view::npos;
}

bool equal_ignoring_case(std::string_view a, std::string_view b) {
  return a.size() == b.size() && starts_with_ignoring_case(a, b);
}

}  // namespace

PrinterChoice choose_printer(const char* setting, PrinterNaming naming) {
  if (setting == nullptr || *setting == '\0') return {};
  const std::string_view value(setting);
  PrinterChoice choice{PrinterChoice::Kind::Queue, std::string(value)};
  if (naming == PrinterNaming::Posix) {
    if (starts_with_ignoring_case(value, "ipp://") || starts_with_ignoring_case(value, "ipps://")) {
      // A scheme is the same in any letter case; the library that dials the
      // printer knows it only in small letters.
      choice.kind = PrinterChoice::Kind::Uri;
      const auto scheme_end = choice.name.find(':');
      std::transform(choice.name.begin(), choice.name.begin() + static_cast<std::ptrdiff_t>(scheme_end),
                     choice.name.begin(),
                     [](char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); });
    } else if (value.find('/') != std::string_view::npos) {
      choice.kind = PrinterChoice::Kind::Path;
    } else if (value.find_first_of(".\\") != std::string_view::npos) {
      choice.kind = PrinterChoice::Kind::QueueOrPath;
    }
  } else if (dos_device_name(value) || value.starts_with("\\\\.\\") || value.starts_with("\\\\?\\")) {
    choice.kind = PrinterChoice::Kind::Path;
  } else if (shared_printer_name(value)) {
    // Caught here because the backslashes of \\server\office would make it a QueueOrPath in the
    // next test.
    choice.kind = PrinterChoice::Kind::Queue;
  } else if (value.find_first_of("/\\:.") != std::string_view::npos) {
    choice.kind = PrinterChoice::Kind::QueueOrPath;
  }
  return choice;
}

bool names_a_guarded_file(std::string_view setting, const std::vector<std::string>& guarded,
                          PrinterNaming naming,
                          const std::function<bool(const std::string&)>& is_current_folder) {
  // Guarded entries are split at '/' alone; the value is split at whatever its platform separates
  // names with, a drive's colon included.
  const std::string_view separators = naming == PrinterNaming::Posix ? "/" : "/\\:";
  constexpr auto npos = std::string_view::npos;
  for (const std::string& g : guarded) {
    // The entry's components from the last, against the value's: each
    // equal ignoring case, as the program matches them.
    std::string_view entry = g;
    std::string_view rest = setting;
    bool same = true;
    for (;;) {
      const std::size_t e = entry.find_last_of('/');
      const std::size_t s = rest.find_last_of(separators);
      const std::string_view want = e == npos ? entry : entry.substr(e + 1);
      const std::string_view got = s == npos ? rest : rest.substr(s + 1);
      // An empty component, as after the slash of "./", matches nothing.
      if (got.empty() || !equal_ignoring_case(want, got)) {
        same = false;
        break;
      }
      // The whole entry has matched. `rest` is not cut this time and still ends in the last
      // component compared: for C:\dist\Docs/Guide.txt against Docs/Guide.txt it is C:\dist\Docs.
      if (e == npos) break;
      // The value ran out before the entry: "guide.txt" alone is not Docs/Guide.txt.
      if (s == npos) {
        same = false;
        break;
      }
      entry = entry.substr(0, e);
      rest = rest.substr(0, s);
    }
    if (!same) continue;
    const std::size_t last = rest.find_last_of(separators);
    // Nothing stands before the matched names, so they are relative to the current folder.
    if (last == npos) return true;
    // The folder as written, its separator kept where it is the root or a drive.
    const std::string folder(rest.substr(0, last == 0 || rest[last] == ':' ? last + 1 : last));
    // "./README.TXT" gives ".", "/README.TXT" gives "/" and "C:readme.txt" gives "C:". Another
    // folder does not end the search; the remaining entries are still tried.
    if (is_current_folder(folder)) return true;
  }
  return false;
}

}  // namespace sumcheck
