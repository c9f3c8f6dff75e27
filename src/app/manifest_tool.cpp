// sumcheck-manifest: the maintainer's tool.
//
//   sumcheck-manifest DIR
//     the built-in manifest's rows for a release of the sample in DIR, in
//     the form the built-in table takes them;
//   sumcheck-manifest --list FOLDER
//     a row for every regular file under FOLDER, in byte order of their
//     paths, each with the full check: the start of a rows file;
//   sumcheck-manifest --stamp PROGRAM FOLDER -o OUTPUT [--rows FILE]
//                     [--access-word-file FILE]
//     a copy of the built program PROGRAM (sumcheck or sumcheck.exe) that
//     carries the manifest of the release in FOLDER: every regular file,
//     or those of the rows file, in its order and with its check modes.
//
// Every value comes from the program's own sum engine; none is typed by
// hand. Errors go to stderr: status 1, or 2 for a wrong command line.

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "app/machine.h"
#include "console/console.h"
#include "manifest/manifest.h"
#include "manifest/stamp.h"
#include "manifest/word_digest.h"
#include "sums/sum_engine.h"

namespace {

using namespace sumcheck;
namespace fs = std::filesystem;

constexpr const char* kUsage =
    "usage: sumcheck-manifest DIRECTORY\n"
    "       sumcheck-manifest --list FOLDER\n"
    "       sumcheck-manifest --stamp PROGRAM FOLDER -o OUTPUT [--rows FILE] [--access-word-file FILE]\n"
    "Errors go to standard error with status 1, a wrong command line with 2 (man sumcheck-manifest).\n";

// The engine's announcements and progress lines go nowhere, and it finds
// no key; a file error ends the tool's run as it ends the program's.
class Unseen : public SumReporter {
 public:
  void announce_file(int, std::string_view) override {}
  bool last_progress_line_suffices(int, float) const override { return true; }
  void report_progress(int, float, float) override {}
  std::size_t keys_waiting() override { return 0; }
  std::string take_key() override { return {}; }
  [[noreturn]] void stop() override { throw ProgramEnd{}; }
  [[noreturn]] void file_error(int error_number, int location) override {
    throw ProgramEnd{ProgramEnd::Kind::Error, error_number, location};
  }
  void show_changes() override {}
  void show_before_read() override {}
};

// A refusal: its message goes to stderr, and nothing is written.
struct Refusal {
  std::string message;
};

// A name as a row shows it: in double quotes, a quote or a backslash in it
// after a backslash, a control byte as \xHH.
std::string quoted_name(std::string_view name) {
  std::string out = "\"";
  for (const char c : name) {
    const auto b = static_cast<unsigned char>(c);
    if (b < 32 || b == 127) {
      // A control byte as \xHH, so that a message shows where it is.
      static const char* digits = "0123456789abcdef";
      out += "\\x";
      out += digits[b >> 4];
      out += digits[b & 15];
      continue;
    }
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

void print_row(const std::string& name, const FileResult& found, float check_mode) {
  std::printf("    {%s, %.0f, %.0f, %.0f, %.0f, %.0f, \"%s\"},\n", quoted_name(name).c_str(),
              static_cast<double>(found.byte_sum), static_cast<double>(found.masked_sum),
              static_cast<double>(found.xor_sum), static_cast<double>(found.length),
              static_cast<double>(check_mode), digest_text(found.digest).c_str());
}

// The built-in manifest's rows for the release in `dir`.
int print_builtin_rows(const char* dir) {
  Unseen reporter;
  const std::unique_ptr<FileAccess> files = make_file_access(dir);
  SumEngine engine(reporter, *files, BlockReader::workers_for(usable_cores()));
  Manifest manifest;
  initialise_manifest(manifest);
  engine.expect_entries(entry_names(manifest));

  int status = 0;
  try {
    for (int k = 1; static_cast<float>(k) <= manifest.entry_count; ++k) {
      const ManifestEntry& e = manifest.entries[k];
      FileResult found;
      if (measure_entry(engine, k, e.name, manifest.entry_count, RunMode::Verification, found) != 0) {
        std::fprintf(stderr, "sumcheck-manifest: %s: no such regular file in %s\n", e.name.c_str(), dir);
        status = 1;
        continue;
      }
      std::printf("    {\"%s\", %.0f, %.0f, %.0f, %.0f, %.0f, \"%s\"},\n", e.name.c_str(),
                  static_cast<double>(found.byte_sum), static_cast<double>(found.masked_sum),
                  static_cast<double>(found.xor_sum), static_cast<double>(found.length),
                  static_cast<double>(e.check_mode), digest_text(found.digest).c_str());
    }
  } catch (const ProgramEnd& end) {
    std::fprintf(stderr, "sumcheck-manifest: error %d reading the release\n", end.error_number);
    return 1;
  }
  return status;
}

// What the maintainer asks for: the names in order and their check modes.
struct Wanted {
  std::string name;
  float check_mode = 1;
};

// Every regular file under `folder` (no link, and nothing below a link),
// its path relative to it with "/" between components, in byte order.
std::vector<Wanted> every_file(const fs::path& folder) {
  std::error_code ec;
  if (!fs::is_directory(folder, ec)) throw Refusal{folder.string() + ": no such folder"};
  std::vector<std::string> names;
  fs::recursive_directory_iterator it(folder, fs::directory_options::none, ec), end;
  if (ec) throw Refusal{folder.string() + ": " + ec.message()};
  for (; it != end; it.increment(ec)) {
    if (ec) throw Refusal{folder.string() + ": " + ec.message()};
    const fs::file_status st = it->symlink_status(ec);
    if (ec) throw Refusal{it->path().string() + ": " + ec.message()};
    if (fs::is_regular_file(st)) names.push_back(it->path().lexically_relative(folder).generic_string());
  }
  if (ec) throw Refusal{folder.string() + ": " + ec.message()};
  std::sort(names.begin(), names.end());
  std::vector<Wanted> wanted;
  wanted.reserve(names.size());
  for (std::string& n : names) wanted.push_back({std::move(n), 1});
  return wanted;
}

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The rows file: the text `--list` (or the built-in rows) prints, edited.
// A row is {"NAME", ..., MODE, "DIGEST"}: the name and the check mode (the
// last number) are taken, the values are computed again. Blank lines and
// lines that begin with "//" or "#" are left out.
std::vector<Wanted> read_rows(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw Refusal{path + ": cannot be read"};
  std::vector<Wanted> wanted;
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
    ++number;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const std::size_t first = line.find_first_not_of(" \t");
    if (first == std::string::npos || line.compare(first, 2, "//") == 0 || line[first] == '#') continue;
    const std::string where = path + ":" + std::to_string(number);
    std::size_t at = first;
    if (line[at] != '{' || (at = line.find_first_not_of(" \t", at + 1)) == std::string::npos ||
        line[at] != '"')
      throw Refusal{where + ": a row begins with {\"NAME\""};
    Wanted w;
    bool closed = false;
    for (++at; at < line.size(); ++at) {
      if (line[at] == '\\' && at + 3 < line.size() && line[at + 1] == 'x' && hex_digit(line[at + 2]) >= 0 &&
          hex_digit(line[at + 3]) >= 0) {
        w.name += static_cast<char>(hex_digit(line[at + 2]) * 16 + hex_digit(line[at + 3]));
        at += 3;
      } else if (line[at] == '\\' && at + 1 < line.size()) {
        w.name += line[++at];
      } else if (line[at] == '"') {
        closed = true;
        break;
      } else {
        w.name += line[at];
      }
    }
    if (!closed) throw Refusal{where + ": the name's closing quote is missing"};
    // The fields after the name; the check mode is the last that is no text.
    const std::size_t close = line.rfind('}');
    if (close == std::string::npos || close < at) throw Refusal{where + ": the row's closing } is missing"};
    std::string mode;
    std::size_t field = at + 1;
    while (field < close) {
      std::size_t next = line.find(',', field);
      if (next == std::string::npos || next > close) next = close;
      std::string text = line.substr(field, next - field);
      text.erase(0, text.find_first_not_of(" \t"));
      text.erase(text.find_last_not_of(" \t") + 1);
      if (!text.empty() && text.front() != '"') mode = text;
      field = next + 1;
    }
    if (mode == "1" || mode == "2" || mode == "3") {
      w.check_mode = static_cast<float>(mode[0] - '0');
    } else {
      throw Refusal{where + ": " + quoted_name(w.name) + ": check mode " + (mode.empty() ? "missing" : mode) +
                    " (1 full, 2 presence only, 3 the length within its tolerance)"};
    }
    wanted.push_back(std::move(w));
  }
  if (wanted.empty()) throw Refusal{path + ": no rows"};
  return wanted;
}

std::string lower_case(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return out;
}

// The key under which two names stand for the same file on `platform`.
std::string name_key(std::string_view name, TargetPlatform platform) {
  if (platform == TargetPlatform::Posix) return std::string(name);
  std::string key = lower_case(name);
  std::replace(key.begin(), key.end(), '\\', '/');
  return key;
}

// The refusals of names: each names its entry.
void check_names(const std::vector<Wanted>& wanted, TargetPlatform platform) {
  std::set<std::string> seen;
  const char* where = platform == TargetPlatform::Windows ? " (for Windows)" : "";
  for (const Wanted& w : wanted) {
    if (const std::string fault = name_fault(w.name, platform); !fault.empty())
      throw Refusal{quoted_name(w.name) + ": " + fault + where};
    if (!seen.insert(name_key(w.name, platform)).second)
      throw Refusal{quoted_name(w.name) + ": listed twice" +
                    (platform == TargetPlatform::Windows ? " (names that differ only in letter case are one "
                                                           "file on Windows)"
                                                         : "")};
  }
}

// The same place, whether or not the file is there yet.
bool same_place(const fs::path& a, const fs::path& b) {
  std::error_code ec;
  if (fs::exists(a, ec) && fs::exists(b, ec) && fs::equivalent(a, b, ec)) return true;
  const fs::path ca = fs::weakly_canonical(a, ec);
  if (ec) return false;
  const fs::path cb = fs::weakly_canonical(b, ec);
  return !ec && ca == cb;
}

// Measures every wanted file with the engine, in order, into a manifest.
Manifest measure(const std::vector<Wanted>& wanted, const fs::path& folder) {
  Unseen reporter;
  const std::unique_ptr<FileAccess> files = make_file_access(folder.string());
  SumEngine engine(reporter, *files, BlockReader::workers_for(usable_cores()));
  Manifest m;
  m.entries.assign(std::max<std::size_t>(kSlots, wanted.size() + 1), ManifestEntry{});
  m.entry_count = static_cast<float>(wanted.size());
  std::vector<std::string> names;
  names.reserve(wanted.size());
  for (const Wanted& w : wanted) names.push_back(w.name);
  engine.expect_entries(names);
  for (std::size_t i = 0; i < wanted.size(); ++i) {
    const int k = static_cast<int>(i) + 1;
    const Wanted& w = wanted[i];
    FileResult found;
    try {
      if (measure_entry(engine, k, w.name, m.entry_count, RunMode::Verification, found) != 0) {
        std::error_code ec;
        const bool there = fs::exists(folder / fs::path(w.name), ec);
        throw Refusal{quoted_name(w.name) + (there ? ": not a regular file in " : ": no such file in ") +
                      folder.string()};
      }
    } catch (const ProgramEnd& end) {
      throw Refusal{quoted_name(w.name) + ": error " + std::to_string(end.error_number) + " reading it"};
    }
    ManifestEntry& e = m.entries[static_cast<std::size_t>(k)];
    e.name = w.name;
    e.byte_sum = found.byte_sum;
    e.masked_sum = found.masked_sum;
    e.xor_sum = found.xor_sum;
    e.length = found.length;
    e.check_mode = w.check_mode;
    e.digest = found.digest;
  }
  return m;
}

std::vector<std::uint8_t> read_whole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw Refusal{path + ": cannot be read"};
  std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) throw Refusal{path + ": cannot be read"};
  return bytes;
}

// The word on the first line of `path`, its line end left out.
std::string read_word(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::string word;
  if (!in) throw Refusal{path + ": cannot be read"};
  std::getline(in, word);
  if (!word.empty() && word.back() == '\r') word.pop_back();
  if (word.empty()) throw Refusal{path + ": no access word on its first line"};
  if (word.front() == ' ')
    throw Refusal{path + ": the access word begins with a blank, which no command line keeps"};
  if (word == "--help" || word == "--version")
    throw Refusal{
        path +
        ": the access word may not be --help or --version, which answer with the usage and the version"};
  return word;
}

StampedWord word_digest_of(const std::string& word) {
  StampedWord w;
  std::random_device random;
  for (std::size_t i = 0; i < w.salt.size(); i += 4) {
    const unsigned r = random();
    for (std::size_t j = 0; j < 4; ++j) w.salt[i + j] = static_cast<std::uint8_t>(r >> (8 * j));
  }
  w.iterations = kWordDigestRounds;
  w.digest = access_word_digest(word, w.salt, w.iterations);
  return w;
}

struct StampRequest {
  std::string program, folder, output, rows, word_file;
};

int stamp(const StampRequest& r) {
  const std::vector<std::uint8_t> program = read_whole(r.program);
  const ReadAt read = [&program](std::uint64_t offset, std::span<std::uint8_t> out) {
    if (offset > program.size() || program.size() - offset < out.size()) return false;
    std::copy_n(program.begin() + static_cast<std::ptrdiff_t>(offset), out.size(), out.begin());
    return true;
  };
  const std::optional<ProgramImage> image = program_image(read, program.size());
  if (!image) throw Refusal{r.program + ": not a 64-bit ELF or PE program"};
  if (image->stamp_end != program.size())
    throw Refusal{r.program + ": a signed program; stamp it before it is signed"};
  const StampLookup before = find_stamp(read, program.size(), image->platform);
  if (before.kind == StampLookup::Kind::Damaged)
    throw Refusal{r.program + ": holds bytes after the program that are no sound stamp (" + before.why + ")"};
  if (same_place(r.program, r.output))
    throw Refusal{r.output + ": the program itself, which is never changed"};

  const fs::path folder(r.folder);
  std::vector<Wanted> wanted = r.rows.empty() ? every_file(folder) : read_rows(r.rows);
  // An output that lands in the release is not part of it.
  std::erase_if(wanted, [&](const Wanted& w) { return same_place(folder / fs::path(w.name), r.output); });
  if (wanted.empty()) throw Refusal{r.folder + ": no file to guard"};
  check_names(wanted, image->platform);
  StampContents contents;
  if (!r.word_file.empty()) contents.word = word_digest_of(read_word(r.word_file));
  contents.manifest = measure(wanted, folder);
  const std::vector<std::uint8_t> stamp_bytes = encode_stamp(contents);

  // Written beside the output under another name, then put in its place:
  // an output is whole or not there.
  const fs::path output(r.output);
  const fs::path partial = output.parent_path() / (output.filename().string() + ".partial");
  {
    std::ofstream out(partial, std::ios::binary | std::ios::trunc);
    if (!out) throw Refusal{partial.string() + ": cannot be written"};
    out.write(reinterpret_cast<const char*>(program.data()), static_cast<std::streamsize>(image->image_end));
    out.write(reinterpret_cast<const char*>(stamp_bytes.data()),
              static_cast<std::streamsize>(stamp_bytes.size()));
    out.close();
    if (!out) {
      std::error_code ec;
      fs::remove(partial, ec);
      throw Refusal{partial.string() + ": cannot be written"};
    }
  }
  std::error_code ec;
  // The program's permissions, no set-user or set-group bit among them.
  fs::permissions(partial, fs::status(r.program, ec).permissions() & fs::perms::all, ec);
  fs::rename(partial, output, ec);
  if (ec) {
    std::error_code ignored;
    fs::remove(partial, ignored);
    throw Refusal{r.output + ": " + ec.message()};
  }
  return 0;
}

int list_rows(const char* dir) {
  const fs::path folder(dir);
  const std::vector<Wanted> wanted = every_file(folder);
  if (wanted.empty()) throw Refusal{std::string(dir) + ": no file to guard"};
  const Manifest m = measure(wanted, folder);
  for (std::size_t k = 1; static_cast<float>(k) <= m.entry_count; ++k) {
    const ManifestEntry& e = m.entries[k];
    FileResult found;
    found.byte_sum = e.byte_sum;
    found.masked_sum = e.masked_sum;
    found.xor_sum = e.xor_sum;
    found.length = e.length;
    found.digest = e.digest;
    print_row(e.name, found, e.check_mode);
  }
  return 0;
}

int usage_error(const char* why = nullptr) {
  if (why != nullptr) std::fprintf(stderr, "sumcheck-manifest: %s\n", why);
  std::fputs(kUsage, stderr);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string_view> args(argv + 1, argv + argc);
  if (args.size() == 1 && args[0] == "--help") {
    std::fputs(kUsage, stdout);
    return 0;
  }
  try {
    if (args.size() == 2 && args[0] == "--list") return list_rows(argv[2]);
    if (!args.empty() && args[0] == "--stamp") {
      StampRequest r;
      std::vector<std::string> positional;
      for (std::size_t i = 1; i < args.size(); ++i) {
        std::string* option = args[i] == "-o"                   ? &r.output
                              : args[i] == "--rows"             ? &r.rows
                              : args[i] == "--access-word-file" ? &r.word_file
                                                                : nullptr;
        if (option != nullptr) {
          if (i + 1 == args.size() || !option->empty()) return usage_error("each option takes one value");
          *option = args[++i];
          if (option->empty()) return usage_error("an option's value is empty");
        } else if (args[i].starts_with("-") && args[i] != "-") {
          return usage_error(("unknown option " + std::string(args[i])).c_str());
        } else {
          positional.emplace_back(args[i]);
        }
      }
      if (positional.size() != 2 || r.output.empty()) return usage_error();
      r.program = positional[0];
      r.folder = positional[1];
      return stamp(r);
    }
    if (args.size() != 1 || args[0].starts_with("-")) return usage_error();
    return print_builtin_rows(argv[1]);
  } catch (const Refusal& refusal) {
    std::fprintf(stderr, "sumcheck-manifest: %s\n", refusal.message.c_str());
    return 1;
  } catch (const std::bad_alloc&) {
    std::fprintf(stderr, "sumcheck-manifest: out of memory\n");
    return 1;
  }
}
