// What a script sees of the built program: --help and --version, which
// touch no file, and the exit status that SUMCHECK_EXIT_STATUS=verdict asks
// for (without it, 0 on every end).

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <sstream>
#include <string>
#include <vector>

#include "e2e_support.h"

namespace sumcheck::e2e {
namespace {

struct Output {
  int status;
  std::string out, err;
};

// The program in `dir` with `args`, stdin from /dev/null, stdout and stderr
// kept; `prefix` goes before the program (env assignments, a wrapper).
Output run_in(const fs::path& dir, const std::string& args, const std::string& prefix = "") {
  const fs::path out = dir.parent_path() / "out.txt", err = dir.parent_path() / "err.txt";
  const int status =
      run_shell("cd " + quoted(dir.string()) + " && timeout 60 " + prefix + " " + quoted(program()) + " " +
                args + " < /dev/null > " + quoted(out.string()) + " 2> " + quoted(err.string()));
  return {status, read_text(out), read_text(err)};
}

std::string lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
  return s;
}

// True when one of the text's words is `word` in any letter case; any
// punctuation but '_' parts words.
bool names_word(std::string text, const std::string& word) {
  std::replace_if(
      text.begin(), text.end(), [](unsigned char c) { return std::ispunct(c) && c != '_'; }, ' ');
  std::istringstream words(text);
  for (std::string w; words >> w;) {
    if (lower(w) == lower(word)) return true;
  }
  return false;
}

TEST(ProgramInfoRun, HelpAndVersionAnswerAndExitZeroWhateverTheSetting) {
  TempDir tmp;
  const fs::path dir = tmp.path() / "dist";
  copy_distribution(dir);
  for (const char* setting : {"", "SUMCHECK_EXIT_STATUS=verdict"}) {
    SCOPED_TRACE(setting);
    const Output help = run_in(dir, "--help", std::string("env ") + setting);
    EXPECT_EQ(help.status, 0);
    EXPECT_TRUE(help.out.starts_with("Usage: sumcheck\n")) << help.out;
    EXPECT_NE(help.out.find("man sumcheck"), std::string::npos);
    EXPECT_EQ(help.err, "");
    EXPECT_FALSE(names_word(help.out, SUMCHECK_ACCESS_WORD));

    const Output version = run_in(dir, "--version", std::string("env ") + setting);
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, "sumcheck " SUMCHECK_VERSION "\n");
    EXPECT_EQ(version.err, "");
  }
  // Any other command line runs the program: here the verification run.
  const Output other = run_in(dir, "'--help '");
  EXPECT_EQ(other.status, 0);
  EXPECT_TRUE(other.out.starts_with("This program will check your files to make sure they are OK\n"))
      << other.out;
}

TEST(ProgramInfoRun, NeitherTheReadmeNorTheManualNamesTheAccessWord) {
  for (const char* document : {"README.md", "man/sumcheck.1", "packaging/windows/SUMCHECK.TXT"}) {
    SCOPED_TRACE(document);
    const std::string text = read_text(fs::path(SUMCHECK_SOURCE_DIR) / document);
    ASSERT_FALSE(text.empty());
    EXPECT_FALSE(names_word(text, SUMCHECK_ACCESS_WORD));
  }
}

TEST(ProgramInfoRun, HelpAndVersionOpenNoFileOfTheFolder) {
  TempDir tmp;
  const fs::path dir = tmp.path() / "dist";
  copy_distribution(dir);
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir))
    names.push_back(lower(entry.path().filename().string()));
  ASSERT_EQ(names.size(), 21u);
  for (const char* option : {"--help", "--version"}) {
    SCOPED_TRACE(option);
    const fs::path log = tmp.path() / "trace.txt";
    // The leak checker of a sanitized build cannot work under ptrace.
    const Output r = run_in(dir, option,
                            "env ASAN_OPTIONS=detect_leaks=0 SUMCHECK_PRINTER=report.txt strace -f -qq -o " +
                                quoted(log.string()) + " -e trace=%file,getdents64");
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string trace = read_text(log);
    ASSERT_NE(trace.find("execve("), std::string::npos) << "no trace: " << r.err;
    std::istringstream lines(trace);
    for (std::string line; std::getline(lines, line);) {
      SCOPED_TRACE(line);
      EXPECT_EQ(line.find("getdents"), std::string::npos);  // the folder is never listed
      for (const std::string& name : names) EXPECT_EQ(lower(line).find(name), std::string::npos);
      // Only the loader's absolute paths, or "" for a descriptor: nothing in
      // the current folder.
      const auto quote = line.find('"');
      if (quote != std::string::npos && line.compare(quote, 2, "\"\"") != 0) {
        EXPECT_EQ(line[quote + 1], '/');
      }
    }
    EXPECT_FALSE(fs::exists(dir / "report.txt"));
  }
}

TEST(ProgramInfoRun, AnAnswerThatCannotBeWrittenIsAnError) {
  TempDir tmp;
  const fs::path dir = tmp.path() / "dist";
  fs::create_directory(dir);
  for (const char* option : {"--help", "--version"}) {
    SCOPED_TRACE(option);
    const int status = run_shell("cd " + quoted(dir.string()) + " && " + quoted(program()) + " " + option +
                                 " > /dev/full 2> ../err.txt");
    EXPECT_EQ(status, 1);
    EXPECT_EQ(read_text(tmp.path() / "err.txt"), "sumcheck: write error: No space left on device\n");
  }
}

TEST(ExitStatusRun, VerdictOnlyWhenAskedFor) {
  const struct {
    const char* what;
    const char* args;
    bool damaged;
    bool read_error;
    int verdict;
  } cases[] = {
      {"verification run, all passed", "", false, false, 0},
      {"verification run, some failed", "", true, false, 1},
      {"verification run, fatal error", "", false, true, 2},
      {"calculation mode, every row Good", SUMCHECK_ACCESS_WORD, false, false, 0},
      {"calculation mode, some rows Bad", SUMCHECK_ACCESS_WORD, true, false, 1},
      {"calculation mode, fatal error", SUMCHECK_ACCESS_WORD, false, true, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir tmp;
    const fs::path dir = tmp.path() / "dist";
    copy_distribution(dir);
    if (c.damaged) damage(dir);
    const std::string wrapper =
        c.read_error ? inject_fault((dir / "TIDECALC.EXE").string(), "pread64", "error=EIO:when=1") : "";
    const std::string args = c.args[0] != '\0' ? quoted(c.args) : "";
    const Output asked = run_in(dir, args, "env SUMCHECK_EXIT_STATUS=verdict " + wrapper);
    EXPECT_EQ(asked.status, c.verdict) << asked.out << asked.err;
    // The word in another letter case, with blanks around it (a tab, CR or
    // LF too), asks too.
    for (const char* setting : {"' Verdict '", "\"$(printf '\\n\\tVERDICT\\r')\""}) {
      SCOPED_TRACE(setting);
      const Output loose =
          run_in(dir, args, std::string("env SUMCHECK_EXIT_STATUS=") + setting + " " + wrapper);
      EXPECT_EQ(loose.status, c.verdict) << loose.out << loose.err;
    }
    // A near miss of the value, or none, keeps 0 on every path.
    for (const char* setting : {"-u SUMCHECK_EXIT_STATUS", "SUMCHECK_EXIT_STATUS=verdicts"}) {
      SCOPED_TRACE(setting);
      const Output plain = run_in(dir, args, std::string("env ") + setting + " " + wrapper);
      EXPECT_EQ(plain.status, 0) << plain.out << plain.err;
      EXPECT_EQ(plain.out, asked.out);
    }
  }
}

TEST(ExitStatusRun, OutputThatCouldNotBeWrittenIsAFatalEndWhenTheVerdictIsAsked) {
  // Every row lost: a script must not read the verdict of a report it never
  // got. Without the setting the status stays 0 and nothing is said.
  TempDir tmp;
  const fs::path dir = tmp.path() / "dist";
  copy_distribution(dir);
  const struct {
    const char* what;
    const char* out;
    const char* args;
    const char* error;
  } cases[] = {
      {"a full device", "> /dev/full", "", "sumcheck: write error: No space left on device\n"},
      {"closed", ">&-", "", "sumcheck: write error: Bad file descriptor\n"},
      {"a full device, in the calculation mode", "> /dev/full", SUMCHECK_ACCESS_WORD,
       "sumcheck: write error: No space left on device\n"},
  };
  const std::string err = quoted((tmp.path() / "err.txt").string());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string args = c.args[0] != '\0' ? quoted(c.args) : "";
    const auto run = [&](const std::string& setting) {
      return run_shell("cd " + quoted(dir.string()) + " && " + setting + " timeout 60 " + quoted(program()) +
                       " " + args + " < /dev/null " + c.out + " 2> " + err);
    };
    EXPECT_EQ(run("SUMCHECK_EXIT_STATUS=verdict"), 2);
    EXPECT_EQ(read_text(tmp.path() / "err.txt"), c.error);
    EXPECT_EQ(run(""), 0);
    EXPECT_EQ(read_text(tmp.path() / "err.txt"), "");
  }
}

}  // namespace
}  // namespace sumcheck::e2e
