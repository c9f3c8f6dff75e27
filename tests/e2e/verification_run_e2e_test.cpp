// The built program over copies of the distribution: in a real 80x25
// terminal (tmux) and through a pipe.

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "e2e_support.h"

namespace sumcheck::e2e {
namespace {

TEST(TerminalRun, DamagedCopyShowsTheFailureLinesVerdictAndPrompt) {
  TempDir tmp;
  copy_distribution(tmp.path() / "dist");
  const fs::path dir = tmp.path() / "dist";
  damage(dir);
  Tmux term(tmp.path(), terminal_command(dir));
  ASSERT_TRUE(term.wait_for_text(kClosingPrompt));
  const std::vector<std::string> rows = term.screen();
  ASSERT_EQ(rows.size(), 25u);
  EXPECT_EQ(std::vector<std::string>(rows.begin() + 15, rows.end()), damaged_copy_last_rows());
  EXPECT_EQ(rows[14], "Processing Sumchecks now");
  // The README's tour shows this very screen.
  EXPECT_EQ(readme_tour_screen(), as_tour_screen(rows));
  EXPECT_TRUE(term.wait_for_cursor("66,23,1")) << term.cursor();  // after "? ", shown while the line is typed

  term.send_text("typed text");
  ASSERT_TRUE(term.wait_for_text(kClosingPrompt + " typed text"));
  term.send_keys("Enter");
  ASSERT_TRUE(wait_for_file(dir / ".stty-after"));
  EXPECT_EQ(read_text(dir / ".exit"), "0\n");
  EXPECT_EQ(read_text(dir / ".stty-before"), read_text(dir / ".stty-after"));
  // The screen stays, scrolled by the prompt's line end; the cursor shows
  // below it.
  const std::vector<std::string> after = term.screen();
  EXPECT_EQ(after[20], "Some files are missing, the wrong length or did not pass sumcheck");
  EXPECT_EQ(after[22], kClosingPrompt + " typed text");
  EXPECT_EQ(after[23], "");
  EXPECT_TRUE(term.wait_for_cursor("0,23,1")) << term.cursor();
}

TEST(TerminalRun, IntactCopyPasses) {
  TempDir tmp;
  copy_distribution(tmp.path() / "dist");
  const fs::path dir = tmp.path() / "dist";
  Tmux term(tmp.path(), terminal_command(dir));
  ASSERT_TRUE(term.wait_for_text(kClosingPrompt));
  const std::vector<std::string> rows = term.screen();
  EXPECT_EQ(rows[0], "The file:  15 station4.dat was found");
  EXPECT_EQ(rows[19], "Processing Sumchecks now");
  EXPECT_EQ(rows[20], "doing file 21  of  21  percent file done  99");
  EXPECT_EQ(rows[21], "All files passed");
  EXPECT_EQ(rows[22], "");
  EXPECT_EQ(rows[23], kClosingPrompt);
  EXPECT_EQ(rows[24], "");
  term.send_keys("Enter");
  ASSERT_TRUE(wait_for_file(dir / ".stty-after"));
  EXPECT_EQ(read_text(dir / ".exit"), "0\n");
}

TEST(PipeRun, WritesPlainRowsAndEndsOnEndedInput) {
  TempDir tmp;
  copy_distribution(tmp.path() / "dist");
  const fs::path dir = tmp.path() / "dist";
  damage(dir);
  const fs::path out = tmp.path() / "out.txt";
  ASSERT_EQ(run_shell("cd " + quoted(dir.string()) + " && " + quoted(program()) + " < /dev/null > " +
                      quoted(out.string())),
            0);
  const std::string text = read_text(out);
  EXPECT_EQ(text.find('\x1b'), std::string::npos);
  // 3 lines for each of the 19 files found (the intro line and its empty
  // row first), then the report; the progress lines once each, as they
  // finally stood.
  const std::string tail = damaged_copy_pipe_tail();
  ASSERT_GE(text.size(), tail.size());
  EXPECT_EQ(text.substr(text.size() - tail.size()), tail);
  EXPECT_EQ(text.substr(0, 61), "This program will check your files to make sure they are OK\n\n");
  EXPECT_NE(text.find("The file:  1 README.TXT was found \nProcessing Sumchecks now\n"
                      "doing file 1  of  21  percent file done  86             \n"
                      "The file:  3 license.doc was found \n"),
            std::string::npos);
}

TEST(PipeRun, ReorderedBytesAndAChangedFirstByteFailTheFullCheck) {
  // Two bytes of the executable swapped, or its first byte changed: the
  // three sums are as before, the digest is not.
  const struct {
    const char* what;
    void (*change)(std::string&);
  } cases[] = {
      {"two bytes swapped",
       [](std::string& b) {
         std::size_t i = 1;
         while (b[i] == b[i + 1]) ++i;
         std::swap(b[i], b[i + 1]);
       }},
      {"the first byte changed", [](std::string& b) { b[0] = static_cast<char>(b[0] ^ 0x20); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir tmp;
    const fs::path dir = tmp.path() / "dist";
    copy_distribution(dir);
    std::string bytes = read_text(dir / "TIDECALC.EXE");
    c.change(bytes);
    std::ofstream(dir / "TIDECALC.EXE", std::ios::binary | std::ios::trunc) << bytes;
    const fs::path out = tmp.path() / "out.txt";
    ASSERT_EQ(run_shell("cd " + quoted(dir.string()) + " && " + quoted(program()) + " < /dev/null > " +
                        quoted(out.string())),
              0);
    const std::string tail =
        "doing file 21  of  21  percent file done  99             File  5 TIDECALC.EXE\n"
        " did not pass check!\n"
        "\n"
        "Some files are missing, the wrong length or did not pass sumcheck\n"
        "\n" +
        kClosingPrompt + " \n";
    const std::string text = read_text(out);
    ASSERT_GE(text.size(), tail.size());
    EXPECT_EQ(text.substr(text.size() - tail.size()), tail);
  }
}

TEST(PipeRun, ReadOnlyDistributionVerifies) {
  // Read-only files in a read-only folder, opened by a user who owns
  // neither: a verifier that only reads needs no write permission.
  TempDir tmp;
  const fs::path dir = tmp.path() / "dist";
  copy_distribution(dir);
  ASSERT_EQ(run_shell("chmod 0444 " + quoted(dir.string()) + "/* && chmod 0555 " + quoted(dir.string()) +
                      " && chmod 0755 " + quoted(tmp.path().string())),
            0);
  const fs::path out = tmp.path() / "out.txt";
  const std::string as_other_user =
      ::geteuid() == 0 ? "setpriv --reuid=65534 --regid=65534 --clear-groups " : "";
  const std::string sumcheck = ::geteuid() == 0 ? program_copy_for_others(tmp.path()) : program();
  const int status = run_shell("cd " + quoted(dir.string()) + " && " + as_other_user + quoted(sumcheck) +
                               " < /dev/null > " + quoted(out.string()) + " 2>&1; test $? = 0");
  ASSERT_EQ(status, 0) << read_text(out);
  EXPECT_NE(read_text(out).find("\nAll files passed \n"), std::string::npos) << read_text(out);
}

}  // namespace
}  // namespace sumcheck::e2e
