// A verifier of the maintainer's own release: the built program stamped
// with sumcheck-manifest --stamp, run over a release of 10,000 files in
// folders; rows files; the tool's refusals; damaged and forged stamps; the
// access word the stamp holds.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <xxhash.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "e2e_support.h"

namespace sumcheck::e2e {
namespace {

const std::string kTool = SUMCHECK_MANIFEST_TOOL;
const std::string kAccess = SUMCHECK_ACCESS_WORD;

std::string bytes_of(const fs::path& p) {
  return read_text(p);
}

void write_bytes(const fs::path& p, const std::string& bytes) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary | std::ios::trunc) << bytes;
}

// A release of `count` small files in nested folders with mixed-case
// names; the same release every time. Returns the names in byte order.
std::vector<std::string> make_release(const fs::path& dir, int count) {
  std::vector<std::string> names;
  std::uint32_t seed = 12345;
  auto next = [&seed] { return seed = seed * 1103515245u + 12345u; };
  for (int i = 0; i < count; ++i) {
    std::ostringstream name;
    name << (i % 3 == 0   ? "Docs"
             : i % 3 == 1 ? "data"
                          : "Bin")
         << '/' << "Part" << (i % 40) << '/' << (i % 2 ? "File" : "file") << i
         << (i % 5 == 0 ? ".TXT" : ".dat");
    if (i % 97 == 0) name.str("Top" + std::to_string(i) + ".Txt");
    std::string bytes(next() % 700, '\0');
    for (char& c : bytes) c = static_cast<char>(next() >> 16);
    write_bytes(dir / name.str(), bytes);
    names.push_back(name.str());
  }
  std::sort(names.begin(), names.end());
  return names;
}

// The stamp's trailer: the payload's digest, its length, the mark.
struct Trailer {
  std::uint64_t payload_at = 0, payload_length = 0;
};
Trailer trailer_of(const std::string& program) {
  Trailer t;
  std::memcpy(&t.payload_length, program.data() + program.size() - 24, 8);
  t.payload_at = program.size() - 40 - t.payload_length;
  return t;
}
// The trailer's digest made again for the payload as it now stands: a stamp
// forged with care, which only its names can give away.
void seal(std::string& program) {
  const Trailer t = trailer_of(program);
  XXH128_canonical_t c;
  XXH128_canonicalFromHash(&c, XXH3_128bits(program.data() + t.payload_at, t.payload_length));
  std::memcpy(program.data() + program.size() - 40, c.digest, 16);
}

struct Stamped {
  TempDir tmp;
  fs::path release = tmp.path() / "release";
  std::vector<std::string> names;
  std::string run(const std::string& program, const std::string& args,
                  const std::string& input = "< /dev/null") {
    const fs::path out = tmp.path() / "out.txt";
    fs::remove(out);
    run_shell("cd " + quoted(release.string()) + " && " + quoted(program) + " " + args + " " + input + " > " +
              quoted(out.string()) + " 2>&1");
    return read_text(out);
  }
};

int stamp(const std::string& args) {
  return run_shell(quoted(kTool) + " --stamp " + args);
}

// Every failure line's text in the order shown, rows joined: a line the
// line-fit test broke reads whole again.
std::string joined(const std::string& out) {
  std::string s = out;
  s.erase(std::remove(s.begin(), s.end(), '\n'), s.end());
  return s;
}

TEST(StampedRelease, TenThousandFilesInFoldersPassAndEachFaultShowsItsLine) {
  Stamped s;
  s.names = make_release(s.release, 10000);
  const fs::path verifier = s.release / "SUMCHECK";
  // The output lands in the release: it is left out of the manifest.
  ASSERT_EQ(stamp(quoted(program()) + " " + quoted(s.release.string()) + " -o " + quoted(verifier.string())),
            0);
  const std::string out = s.run(verifier.string(), "");
  EXPECT_NE(out.find("All files passed \n\n"), std::string::npos);
  EXPECT_TRUE(out.ends_with(kClosingPrompt + " \n")) << out.substr(out.size() - 300);
  const std::regex found(R"(The file:  (\d+) (\S+) was found )");
  int k = 0;
  std::istringstream lines(out);
  for (std::string line; std::getline(lines, line);) {
    std::smatch m;
    if (!std::regex_match(line, m, found)) continue;
    ++k;
    ASSERT_EQ(m[1], std::to_string(k));
    ASSERT_EQ(m[2], s.names[static_cast<std::size_t>(k - 1)]);
  }
  EXPECT_EQ(k, 10000);
  EXPECT_NE(out.find("doing file 1234  of  10000  percent file done "), std::string::npos);

  // The calculation mode: every row Good, a pause before every 15th.
  const std::string calc = s.run(verifier.string(), kAccess, "< /dev/null");
  std::size_t good = 0, pauses = 0;
  std::istringstream rows(calc);
  for (std::string line; std::getline(rows, line);) {
    if (line.ends_with(" Good")) ++good;
    if (line.starts_with(kPause)) ++pauses;
  }
  EXPECT_EQ(good, 10000u);
  EXPECT_EQ(pauses, 10000u / 15);
  EXPECT_TRUE(calc.ends_with("Were all done!!!\n")) << calc.substr(calc.size() - 200);

  // One file damaged, one missing, one cut short.
  const std::string& damaged = s.names[1234];
  const std::string& missing = s.names[5000];
  const std::string& cut = s.names[9999];
  std::string bytes = bytes_of(s.release / damaged);
  ASSERT_GT(bytes.size(), 2u);
  bytes[1] = static_cast<char>(bytes[1] ^ 0x20);
  write_bytes(s.release / damaged, bytes);
  fs::remove(s.release / missing);
  bytes = bytes_of(s.release / cut);
  ASSERT_GT(bytes.size(), 2u);
  write_bytes(s.release / cut, bytes.substr(0, bytes.size() / 2));
  const std::string after = s.run(verifier.string(), "");
  const std::string tail = joined(after.substr(after.rfind("Processing Sumchecks now")));
  const std::regex failure(R"(File  ?\d+ )");
  EXPECT_EQ(std::distance(std::sregex_iterator(tail.begin(), tail.end(), failure), std::sregex_iterator()), 3)
      << tail;
  for (const std::string& line :
       {"File  1235 " + damaged + " did not pass check!", "File  5001 " + missing + " does not exist! ",
        "File  10000 " + cut + " did not pass check!"}) {
    EXPECT_NE(tail.find(line), std::string::npos) << line << "\n" << tail;
  }
  EXPECT_TRUE(after.ends_with("Some files are missing, the wrong length or did not pass sumcheck\n\n" +
                              kClosingPrompt + " \n"));
}

// What a user of a stamped verifier sees in a real terminal: the names
// with their folders, the line of a missing one, the verdict, the prompt.
TEST(StampedRelease, ATerminalShowsTheReleasesNamesAndVerdict) {
  Stamped s;
  s.names = make_release(s.release, 40);
  const fs::path verifier = s.release / "check";
  ASSERT_EQ(stamp(quoted(program()) + " " + quoted(s.release.string()) + " -o " + quoted(verifier.string())),
            0);
  fs::remove(s.release / s.names[38]);
  Tmux term(s.tmp.path(), terminal_command(s.release, "", "", verifier.string()));
  ASSERT_TRUE(term.wait_for_text(kClosingPrompt));
  const std::vector<std::string> rows = term.screen();
  ASSERT_EQ(rows.size(), 25u);
  EXPECT_TRUE(any_row(rows, "The file:  40 " + s.names[39] + " was found")) << rows[0];
  EXPECT_EQ(rows[19], "File  39 " + s.names[38] + " does not exist!");
  EXPECT_EQ(rows[21], "Some files are missing, the wrong length or did not pass sumcheck");
  EXPECT_EQ(rows[23], kClosingPrompt);
  term.send_keys("Enter");
  ASSERT_TRUE(wait_for_file(s.release / ".stty-after"));
  EXPECT_EQ(read_text(s.release / ".exit"), "0\n");
  EXPECT_EQ(read_text(s.release / ".stty-before"), read_text(s.release / ".stty-after"));
}

// A name of 255 bytes, the longest, is written as any text is: the line-fit
// test moves it to a row of its own and it runs on over the rows below.
TEST(StampedRelease, TheLongestNameIsShownAsAnyText) {
  Stamped s;
  const std::string name = "Docs/" + std::string(246, 'n') + ".TXT";
  ASSERT_EQ(name.size(), 255u);
  write_bytes(s.release / name, "the longest name");
  write_bytes(s.release / "short.txt", "a short one");
  const fs::path verifier = s.tmp.path() / "verifier";
  ASSERT_EQ(stamp(quoted(program()) + " " + quoted(s.release.string()) + " -o " + quoted(verifier.string())),
            0);
  const std::string out = s.run(verifier.string(), "");
  EXPECT_NE(out.find("The file:  1 \n" + name.substr(0, 80) + "\n"), std::string::npos) << out;
  EXPECT_NE(joined(out).find("The file:  1 " + name + " was found "), std::string::npos) << out;
  EXPECT_NE(out.find("All files passed "), std::string::npos) << out;
  fs::remove(s.release / name);
  EXPECT_NE(joined(s.run(verifier.string(), "")).find("File  1 " + name + " does not exist! "),
            std::string::npos);
}

// A rows file: the text --list prints, reordered, trimmed and with other
// check modes; its values are stale and are computed again.
TEST(StampedRelease, ARowsFileGivesTheOrderAndTheCheckModes) {
  Stamped s;
  s.names = make_release(s.release, 30);
  // Entries that are changed below, of a known length.
  write_bytes(s.release / s.names[3], std::string(300, 'p'));
  write_bytes(s.release / s.names[7], std::string(500, 'l'));
  const fs::path listed = s.tmp.path() / "rows";
  ASSERT_EQ(
      run_shell(quoted(kTool) + " --list " + quoted(s.release.string()) + " > " + quoted(listed.string())),
      0);
  std::vector<std::string> rows;
  std::istringstream in(read_text(listed));
  for (std::string line; std::getline(in, line);) rows.push_back(line);
  ASSERT_EQ(rows.size(), 30u);
  // Row i names s.names[i]; take five of them, last first, with modes 1, 2, 3.
  const std::regex row(R"re(    \{"([^"]+)", \d+, \d+, \d+, -?\d+, 1, "[0-9a-f]{32}"\},)re");
  for (std::size_t i = 0; i < rows.size(); ++i) {
    std::smatch m;
    ASSERT_TRUE(std::regex_match(rows[i], m, row)) << rows[i];
    EXPECT_EQ(m[1], s.names[i]);
  }
  auto with_mode = [](std::string line, int mode) {
    const std::size_t digest = line.rfind(", \"");
    const std::size_t before = line.rfind(", ", digest - 1);
    return line.replace(before, digest - before, ", " + std::to_string(mode));
  };
  std::string edited = "// the release, as it ships\n\n";
  edited += with_mode(rows[29], 1) + "\n";
  edited += with_mode(rows[3], 2) + "\n";
  edited += "# the notes are rewritten at will\n";
  edited += with_mode(rows[7], 3) + "\n";
  edited += "    {\"" + s.names[10] +
            "\", 1, 2, 3, 4, 1, \"00000000000000000000000000000000\"},\n";  // stale values
  edited += with_mode(rows[0], 1) + "\r\n";
  write_bytes(s.tmp.path() / "edited", edited);
  const fs::path verifier = s.tmp.path() / "verifier";
  ASSERT_EQ(stamp(quoted(program()) + " " + quoted(s.release.string()) + " -o " + quoted(verifier.string()) +
                  " --rows " + quoted((s.tmp.path() / "edited").string())),
            0);
  // Entry 2 changed (presence only), entry 3 grown within its band.
  std::string b = bytes_of(s.release / s.names[3]);
  b[b.size() / 2] = static_cast<char>(b[b.size() / 2] + 1);
  write_bytes(s.release / s.names[3], b);
  write_bytes(s.release / s.names[7], bytes_of(s.release / s.names[7]) + "more");
  const std::string calc = s.run(verifier.string(), kAccess, "< /dev/null");
  const std::vector<std::size_t> order = {29, 3, 7, 10, 0};
  std::size_t at = calc.find(kDisplay);
  ASSERT_NE(at, std::string::npos) << calc;
  for (std::size_t k = 0; k < order.size(); ++k) {
    const std::string start = " " + std::to_string(k + 1) + " " + s.names[order[k]] + " ";
    at = calc.find(start, at);
    ASSERT_NE(at, std::string::npos) << start << "\n" << calc;
    const std::size_t end = calc.find('\n', at);
    EXPECT_TRUE(calc.substr(at, end - at).ends_with(" Good")) << calc.substr(at, end - at);
  }
  std::size_t good = 0;
  std::istringstream table(calc);
  for (std::string line; std::getline(table, line);) good += line.ends_with(" Good") ? 1 : 0;
  EXPECT_EQ(good, order.size());
  // Entry 2 (presence only) and entry 3 (the length) missing: the lines of
  // rules 2 and 3.
  fs::remove(s.release / s.names[3]);
  fs::remove(s.release / s.names[7]);
  const std::string out = joined(s.run(verifier.string(), ""));
  EXPECT_NE(out.find("File  2 " + s.names[3] + "does not exist!"), std::string::npos) << out;
  EXPECT_NE(out.find("File  3 " + s.names[7] + "does not exist!"), std::string::npos) << out;
}

// Each refusal names its entry, writes nothing and leaves the program as it was.
TEST(MaintainerTool, RefusalsNameTheEntryAndWriteNothing) {
  TempDir tmp;
  const fs::path release = tmp.path() / "release";
  make_release(release, 5);
  write_bytes(release / "Docs/Part0/Readme.txt", "read me");
  fs::create_directories(release / "Empty");
  ASSERT_EQ(::mkfifo((release / "pipe").c_str(), 0644), 0);
  const fs::path output = tmp.path() / "verifier";
  const std::string before = bytes_of(program());
  const struct {
    const char* what;
    std::string rows;   // the rows file, or none: every file
    std::string extra;  // further arguments
    int status;
    std::string says;
  } cases[] = {
      {"missing", "{\"Docs/Part0/Missing.txt\", 1}\n", "", 1, "\"Docs/Part0/Missing.txt\": no such file in "},
      {"a folder", "{\"Empty\", 1}\n", "", 1, "\"Empty\": not a regular file in "},
      {"a pipe", "{\"pipe\", 1}\n", "", 1, "\"pipe\": not a regular file in "},
      {"twice", "{\"Docs/Part0/Readme.txt\", 1}\n{\"Docs/Part0/Readme.txt\", 2}\n", "", 1,
       "\"Docs/Part0/Readme.txt\": listed twice"},
      {"..", "{\"../release/Docs/Part0/Readme.txt\", 1}\n", "", 1,
       "\"../release/Docs/Part0/Readme.txt\": a \"..\" component"},
      {"absolute", "{\"" + (release / "Docs/Part0/Readme.txt").string() + "\", 1}\n", "", 1,
       "an absolute name"},
      {"empty component", "{\"Docs//Part0/Readme.txt\", 1}\n", "", 1, "an empty component"},
      {". component", "{\"./Docs/Part0/Readme.txt\", 1}\n", "", 1, "a \".\" component"},
      {"NUL", std::string("{\"Docs/Part0/Read\0me.txt\", 1}\n", 30), "", 1, "a NUL in the name"},
      {"no name", "{\"\", 1}\n", "", 1, "an empty name"},
      {"a mode of 4", "{\"Docs/Part0/Readme.txt\", 4}\n", "", 1, "check mode 4"},
      {"no row", "Docs/Part0/Readme.txt\n", "", 1, "a row begins with"},
      {"no -o", "", "NOOUT", 2, "usage: "},
      {"an unknown option", "", "--force", 2, "unknown option --force"},
      {"no word", "", "--access-word-file " + quoted((tmp.path() / "blank").string()), 1, "no access word"},
  };
  write_bytes(tmp.path() / "blank", "\nsecond line\n");
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    std::string args = quoted(program()) + " " + quoted(release.string());
    if (k.extra != "NOOUT") args += " -o " + quoted(output.string()) + " " + k.extra;
    if (!k.rows.empty()) {
      write_bytes(tmp.path() / "rows", k.rows);
      args += " --rows " + quoted((tmp.path() / "rows").string());
    }
    const fs::path errors = tmp.path() / "errors";
    EXPECT_EQ(stamp(args + " 2> " + quoted(errors.string())), k.status);
    EXPECT_NE(read_text(errors).find(k.says), std::string::npos) << read_text(errors);
    EXPECT_FALSE(fs::exists(output));
    EXPECT_FALSE(fs::exists(tmp.path() / "verifier.partial"));
  }
  // Nothing in a release is a manifest entry that the platform cannot
  // name, and the program is never its own output.
  fs::remove(release / "pipe");
  EXPECT_EQ(stamp(quoted(program()) + " " + quoted(release.string()) + " -o " + quoted(program()) +
                  " 2> /dev/null"),
            1);
  EXPECT_EQ(bytes_of(program()), before);
}

// A stamp changed after the stamping, by accident or on purpose: the
// program ends with error 62 before it opens a file of the release, and
// never one outside it.
TEST(StampedRelease, ADamagedOrForgedStampEndsTheProgramAndOpensNothing) {
  TempDir tmp;
  const fs::path release = tmp.path() / "release";
  write_bytes(tmp.path() / "x", "outside");
  write_bytes(tmp.path() / "secret", "outside");
  write_bytes(release / "aa" / "x", "inside");
  const std::string absolute = (tmp.path() / "secret").string();
  const std::string stand_in(absolute.size(), 'q');  // a name as long as the absolute one
  write_bytes(release / stand_in, "inside");
  write_bytes(release / "README.TXT", "read me");
  const fs::path verifier = tmp.path() / "verifier";
  ASSERT_EQ(stamp(quoted(program()) + " " + quoted(release.string()) + " -o " + quoted(verifier.string())),
            0);
  const std::string good = bytes_of(verifier);
  const Trailer t = trailer_of(good);
  auto forged = [&](const std::string& from, const std::string& to) {
    std::string p = good;
    const std::size_t at = p.find(from, t.payload_at);
    EXPECT_NE(at, std::string::npos);
    p.replace(at, from.size(), to);
    seal(p);
    return p;
  };
  std::string one_byte = good;
  one_byte[t.payload_at + t.payload_length / 2] ^= 1;
  const struct {
    const char* what;
    std::string program;
  } cases[] = {
      {"one byte changed", one_byte},
      {"cut short", good.substr(0, good.size() - 100)},
      {"its end cut off", good.substr(0, good.size() - 1)},
      {"a forged ../x", forged("aa/x", "../x")},
      {"a forged absolute name", forged(stand_in, absolute)},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    const fs::path bad = tmp.path() / "bad";
    write_bytes(bad, k.program);
    fs::permissions(bad, fs::perms::owner_all);
    const fs::path opens = tmp.path() / "opens", out = tmp.path() / "out";
    // Every call that names a file, threads included; the leak checker of a
    // sanitized build cannot work under ptrace.
    run_shell("cd " + quoted(release.string()) +
              " && env ASAN_OPTIONS=detect_leaks=0 strace -f -qq -e trace=%file -o " +
              quoted(opens.string()) + " " + quoted(bad.string()) + " < /dev/null > " + quoted(out.string()));
    EXPECT_EQ(read_text(out), "\nError 62  at pgm-ctr: 930 \n");
    const std::string calls = read_text(opens);
    // The trace saw the program's calls: its look at its own file for the stamp.
    EXPECT_NE(calls.find("/proc/self/exe"), std::string::npos) << calls;
    for (const std::string& name : {std::string("\"../x\""), "\"" + absolute + "\"",
                                    std::string("README.TXT"), std::string("aa/x"), stand_in}) {
      EXPECT_EQ(calls.find(name), std::string::npos) << name << "\n" << calls;
    }
  }
  // The sound one opens what it guards.
  const std::string passed = [&] {
    const fs::path out = tmp.path() / "out";
    run_shell("cd " + quoted(release.string()) + " && " + quoted(verifier.string()) + " < /dev/null > " +
              quoted(out.string()));
    return read_text(out);
  }();
  EXPECT_NE(passed.find("All files passed "), std::string::npos) << passed;
}

// The stamp is all that differs, a second stamp takes the place of the
// first, and a word the stamp sets is nowhere to be read.
TEST(StampedRelease, OnlyTheStampIsAddedAndItsWordCannotBeRead) {
  TempDir tmp;
  const fs::path release = tmp.path() / "release";
  make_release(release, 12);
  const std::string word = "Pelican Harbour 77";
  write_bytes(tmp.path() / "word", word + "\nnot this line\n");
  const fs::path first = tmp.path() / "first", second = tmp.path() / "second";
  ASSERT_EQ(stamp(quoted(program()) + " " + quoted(release.string()) + " -o " + quoted(first.string())), 0);
  ASSERT_EQ(stamp(quoted(first.string()) + " " + quoted(release.string()) + " -o " + quoted(second.string()) +
                  " --access-word-file " + quoted((tmp.path() / "word").string())),
            0);
  const std::string input = bytes_of(program());
  for (const fs::path& p : {first, second}) {
    const std::string out = bytes_of(p);
    ASSERT_GT(out.size(), input.size());
    EXPECT_EQ(out.substr(0, input.size()), input) << p;
    EXPECT_EQ(trailer_of(out).payload_at, input.size()) << "one stamp, right after the program";
    EXPECT_NE(::access(p.c_str(), X_OK), -1);
  }
  const fs::path found = tmp.path() / "strings";
  ASSERT_EQ(run_shell("strings -a -n 4 " + quoted(second.string()) + " > " + quoted(found.string())), 0);
  for (const std::string& piece : {word, std::string("Pelican"), std::string("Harbour")})
    EXPECT_EQ(read_text(found).find(piece), std::string::npos) << piece;

  const auto run = [&](const std::string& args) {
    const fs::path out = tmp.path() / "out";
    run_shell("cd " + quoted(release.string()) + " && " + quoted(second.string()) + " " + args +
              " < /dev/null > " + quoted(out.string()));
    return read_text(out);
  };
  EXPECT_NE(run(quoted(word)).find("ALL DONE CALCULATING"), std::string::npos);
  EXPECT_NE(run("Pelican Harbour 77").find("ALL DONE CALCULATING"), std::string::npos);  // joined by blanks
  EXPECT_NE(run(quoted("Pelican  Harbour 77")).find("All files passed "), std::string::npos);
  EXPECT_NE(run("Pelican Harbour").find("All files passed "), std::string::npos);
  EXPECT_NE(run(quoted(kAccess)).find("All files passed "), std::string::npos);  // the build's word is not it
  EXPECT_NE(run(quoted(word)).find("Were all done!!!"), std::string::npos);
  // A program stamped without a word keeps the build's.
  const fs::path out = tmp.path() / "out";
  run_shell("cd " + quoted(release.string()) + " && " + quoted(first.string()) + " " + quoted(kAccess) +
            " < /dev/null > " + quoted(out.string()));
  EXPECT_NE(read_text(out).find("ALL DONE CALCULATING"), std::string::npos);
}

}  // namespace
}  // namespace sumcheck::e2e
