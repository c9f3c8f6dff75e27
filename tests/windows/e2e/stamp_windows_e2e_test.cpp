// Verifiers of the maintainer's own release for Windows: sumcheck.exe
// stamped by sumcheck-manifest.exe under Wine over 10,000 files in
// folders, and stamps made on the other platform (the Linux build beside
// this one, when there is one).

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "e2e_support.h"

namespace sumcheck::e2e {
namespace {

const std::string kTool = SUMCHECK_MANIFEST_TOOL;
const std::string kAccess = SUMCHECK_ACCESS_WORD;
const fs::path kNativeBuild = SUMCHECK_NATIVE_BUILD;  // the Linux build of the same tree

std::string wine() {
  return quoted(SUMCHECK_WINE_RUN);
}

std::string windows_path(const fs::path& p) {
  std::string s = "Z:" + p.string();
  std::replace(s.begin(), s.end(), '/', '\\');
  return s;
}

void write_bytes(const fs::path& p, const std::string& bytes) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary | std::ios::trunc) << bytes;
}

// A release of `count` small files in folders, mixed-case names; its names
// in byte order.
std::vector<std::string> make_release(const fs::path& dir, int count) {
  std::vector<std::string> names;
  std::uint32_t seed = 777;
  auto next = [&seed] { return seed = seed * 1103515245u + 12345u; };
  for (int i = 0; i < count; ++i) {
    std::ostringstream name;
    name << (i % 2 ? "Docs" : "data") << '/' << "Part" << (i % 25) << '/' << (i % 3 ? "File" : "file") << i
         << (i % 4 ? ".TXT" : ".bin");
    std::string bytes(next() % 500 + 2, '\0');
    for (char& c : bytes) c = static_cast<char>(next() >> 16);
    write_bytes(dir / name.str(), bytes);
    names.push_back(name.str());
  }
  std::sort(names.begin(), names.end());
  return names;
}

// The Windows tool under Wine: --stamp and its arguments as Windows paths.
int stamp_under_wine(const fs::path& program, const fs::path& release, const fs::path& output,
                     const std::string& more = "") {
  return run_shell(wine() + " " + quoted(kTool) + " --stamp " + quoted(windows_path(program)) + " " +
                   quoted(windows_path(release)) + " -o " + quoted(windows_path(output)) + more);
}

std::string run_in(const fs::path& dir, const std::string& command) {
  const fs::path out = dir.parent_path() / "out.txt";
  run_shell("cd " + quoted(dir.string()) + " && " + command + " > " + quoted(out.string()) + " 2>&1");
  std::string text = read_text(out);
  text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
  return text;
}

TEST(WineStampedRelease, TenThousandFilesInFoldersPassAndEachFaultShowsItsLine) {
  TempDir tmp;
  const fs::path release = tmp.path() / "release";
  const std::vector<std::string> names = make_release(release, 10000);
  const fs::path verifier = release / "SUMCHECK.EXE";  // in the release: left out of it
  // Stamped by the Linux build's tool when there is one, which writes the
  // same bytes (EitherPlatformsToolStampsEitherPlatformsProgram) in a
  // fraction of the time Wine takes to open 10,000 files.
  const fs::path native_tool = kNativeBuild / "sumcheck-manifest";
  if (fs::exists(native_tool)) {
    ASSERT_EQ(run_shell(quoted(native_tool.string()) + " --stamp " + quoted(program()) + " " +
                        quoted(release.string()) + " -o " + quoted(verifier.string())),
              0);
  } else {
    ASSERT_EQ(stamp_under_wine(program(), release, verifier), 0);
  }
  const std::string out = run_in(release, wine() + " SUMCHECK.EXE < /dev/null");
  EXPECT_NE(out.find("All files passed \n\n"), std::string::npos) << out.substr(out.size() - 300);
  EXPECT_TRUE(out.ends_with(kClosingPrompt + " \n")) << out.substr(out.size() - 300);
  const std::regex found(R"(The file:  (\d+) (\S+) was found )");
  int k = 0;
  std::istringstream lines(out);
  for (std::string line; std::getline(lines, line);) {
    std::smatch m;
    if (!std::regex_match(line, m, found)) continue;
    ++k;
    ASSERT_EQ(m[1], std::to_string(k));
    ASSERT_EQ(m[2], names[static_cast<std::size_t>(k - 1)]);
  }
  EXPECT_EQ(k, 10000);

  // The calculation mode: every row Good.
  const std::string calc = run_in(release, wine() + " SUMCHECK.EXE " + quoted(kAccess) + " < /dev/null");
  std::size_t good = 0;
  std::istringstream rows(calc);
  for (std::string line; std::getline(rows, line);) good += line.ends_with(" Good") ? 1 : 0;
  EXPECT_EQ(good, 10000u);
  EXPECT_TRUE(calc.ends_with("Were all done!!!\n")) << calc.substr(calc.size() - 200);

  // One damaged, one missing, one cut short: exactly their lines.
  std::string bytes = read_text(release / names[42]);
  bytes[1] = static_cast<char>(bytes[1] ^ 1);
  write_bytes(release / names[42], bytes);
  fs::remove(release / names[6000]);
  bytes = read_text(release / names[9998]);
  write_bytes(release / names[9998], bytes.substr(0, bytes.size() - 1));
  std::string after = run_in(release, wine() + " SUMCHECK.EXE < /dev/null");
  after = after.substr(after.rfind("Processing Sumchecks now"));
  after.erase(std::remove(after.begin(), after.end(), '\n'), after.end());
  const std::regex failure(R"(File  ?\d+ )");
  EXPECT_EQ(std::distance(std::sregex_iterator(after.begin(), after.end(), failure), std::sregex_iterator()),
            3)
      << after;
  for (const std::string& line :
       {"File  43 " + names[42] + " did not pass check!", "File  6001 " + names[6000] + " does not exist! ",
        "File  9999 " + names[9998] + " did not pass check!"}) {
    EXPECT_NE(after.find(line), std::string::npos) << line << "\n" << after;
  }
}

// Each platform's program stamped by each platform's tool: the same bytes
// from either tool, and each verifier passes on its own platform.
TEST(WineStampedRelease, EitherPlatformsToolStampsEitherPlatformsProgram) {
  const fs::path native_tool = kNativeBuild / "sumcheck-manifest", native_program = kNativeBuild / "sumcheck";
  if (!fs::exists(native_tool) || !fs::exists(native_program))
    GTEST_SKIP() << "no Linux build in " << kNativeBuild;
  TempDir tmp;
  const fs::path release = tmp.path() / "release";
  make_release(release, 40);
  write_bytes(release / "README.TXT", "read me");
  const fs::path by_wine = tmp.path() / "by-wine.exe", by_linux = tmp.path() / "by-linux.exe";
  ASSERT_EQ(stamp_under_wine(program(), release, by_wine), 0);
  ASSERT_EQ(run_shell(quoted(native_tool.string()) + " --stamp " + quoted(program()) + " " +
                      quoted(release.string()) + " -o " + quoted(by_linux.string())),
            0);
  EXPECT_EQ(read_text(by_wine), read_text(by_linux));
  EXPECT_NE(
      run_in(release, wine() + " " + quoted(by_linux.string()) + " < /dev/null").find("All files passed "),
      std::string::npos);

  const fs::path linux_by_wine = tmp.path() / "linux-by-wine", linux_by_linux = tmp.path() / "linux-by-linux";
  ASSERT_EQ(stamp_under_wine(native_program, release, linux_by_wine), 0);
  ASSERT_EQ(run_shell(quoted(native_tool.string()) + " --stamp " + quoted(native_program.string()) + " " +
                      quoted(release.string()) + " -o " + quoted(linux_by_linux.string())),
            0);
  EXPECT_EQ(read_text(linux_by_wine), read_text(linux_by_linux));
  fs::permissions(linux_by_wine, fs::perms::owner_all, fs::perm_options::add);
  EXPECT_NE(run_in(release, quoted(linux_by_wine.string()) + " < /dev/null").find("All files passed "),
            std::string::npos);
}

// The word a stamp sets, under Wine: it selects the calculation mode, the
// build's word and a near miss run the verification, and the program holds
// no copy of it.
TEST(WineStampedRelease, TheStampsWordSelectsTheCalculationModeAndCannotBeRead) {
  TempDir tmp;
  const fs::path release = tmp.path() / "release";
  make_release(release, 20);
  const std::string word = "Cormorant Bay 3";
  write_bytes(tmp.path() / "word.txt", word + "\r\nthe second line\r\n");
  const fs::path verifier = tmp.path() / "verifier.exe";
  ASSERT_EQ(stamp_under_wine(program(), release, verifier,
                             " --access-word-file " + quoted(windows_path(tmp.path() / "word.txt"))),
            0);
  const fs::path found = tmp.path() / "strings";
  ASSERT_EQ(
      run_shell("strings -a -n 4 " + quoted(verifier.string()) + " > " + quoted(found.string()) +
                " && strings -a -n 4 -e l " + quoted(verifier.string()) + " >> " + quoted(found.string())),
      0);
  for (const std::string& piece : {word, std::string("Cormorant")})
    EXPECT_EQ(read_text(found).find(piece), std::string::npos) << piece;
  const auto run = [&](const std::string& args) {
    return run_in(release, wine() + " " + quoted(verifier.string()) + " " + args + " < /dev/null");
  };
  EXPECT_NE(run(quoted(word)).find("ALL DONE CALCULATING"), std::string::npos);
  EXPECT_NE(run(quoted(kAccess)).find("All files passed "), std::string::npos);
  EXPECT_NE(run(quoted(word + " ")).find("All files passed "), std::string::npos);
}

// A name Windows cannot give a file is refused for the Windows program,
// though the Linux one takes it.
TEST(WineStampedRelease, ANameWindowsCannotGiveIsRefusedForIt) {
  const fs::path native_tool = kNativeBuild / "sumcheck-manifest", native_program = kNativeBuild / "sumcheck";
  if (!fs::exists(native_tool) || !fs::exists(native_program))
    GTEST_SKIP() << "no Linux build in " << kNativeBuild;
  TempDir tmp;
  const fs::path release = tmp.path() / "release";
  write_bytes(release / "ok.txt", "fine");
  const struct {
    const char* name;
    const char* says;
  } cases[] = {
      {"a:b.txt", "\"a:b.txt\": a byte that Windows cannot name (for Windows)"},
      {"docs/aux.txt", "\"docs/aux.txt\": a component that Windows takes for a device (for Windows)"},
      {"trailing.", "\"trailing.\": a component that ends in a blank or a point"},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    write_bytes(release / k.name, "x");
    const fs::path out = tmp.path() / "v.exe", errors = tmp.path() / "errors";
    EXPECT_EQ(run_shell(quoted(native_tool.string()) + " --stamp " + quoted(program()) + " " +
                        quoted(release.string()) + " -o " + quoted(out.string()) + " 2> " +
                        quoted(errors.string())),
              1);
    EXPECT_NE(read_text(errors).find(k.says), std::string::npos) << read_text(errors);
    EXPECT_FALSE(fs::exists(out));
    EXPECT_EQ(run_shell(quoted(native_tool.string()) + " --stamp " + quoted(native_program.string()) + " " +
                        quoted(release.string()) + " -o " + quoted((tmp.path() / "v").string())),
              0);
    fs::remove(release / k.name);
  }
  // Two names one file on Windows.
  write_bytes(release / "Notes.txt", "1");
  write_bytes(release / "NOTES.TXT", "2");
  const fs::path errors = tmp.path() / "errors";
  EXPECT_EQ(run_shell(quoted(native_tool.string()) + " --stamp " + quoted(program()) + " " +
                      quoted(release.string()) + " -o " + quoted((tmp.path() / "v.exe").string()) + " 2> " +
                      quoted(errors.string())),
            1);
  EXPECT_NE(read_text(errors).find("listed twice"), std::string::npos) << read_text(errors);
}

}  // namespace
}  // namespace sumcheck::e2e
