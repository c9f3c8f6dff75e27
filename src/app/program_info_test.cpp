#include "app/program_info.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "app/machine.h"

namespace sumcheck {
namespace {

TEST(ProgramInfo, OnlyTheExactOptionsAnswer) {
  const std::string usage = program_info("--help", "9.8.7", "").value_or("");
  EXPECT_TRUE(usage.starts_with("Usage: sumcheck\n")) << usage;
  EXPECT_EQ(program_info("--version", "9.8.7", ""), "sumcheck 9.8.7\n");
  // Every other text runs the program as it always has.
  for (const char* text : {"", "-h", "-V", "help", "--HELP", "--Help", "--help ", "--help --version",
                           "--version ", "--versions", "--help\t", "\t--help", "TOUCAN"}) {
    SCOPED_TRACE(text);
    EXPECT_EQ(program_info(text, "9.8.7", ""), std::nullopt);
  }
}

// Windows' own way to ask for the usage, "/?", answers as --help does there
// and nowhere else; only the exact text asks.
TEST(ProgramInfo, ThePlatformsOwnHelpOptionAnswersAsHelpDoes) {
  const std::string usage = program_info("--help", "9.8.7", "END\n").value_or("");
  EXPECT_EQ(program_info("/?", "9.8.7", "END\n", "/?"), usage);
  EXPECT_EQ(program_info("--help", "9.8.7", "END\n", "/?"), usage);
  for (const char* text : {"/? ", "/?/?", "-?", "/h", "/"}) {
    SCOPED_TRACE(text);
    EXPECT_EQ(program_info(text, "9.8.7", "END\n", "/?"), std::nullopt);
  }
  EXPECT_EQ(program_info("/?", "9.8.7", "END\n"), std::nullopt);
  EXPECT_EQ(program_info("", "9.8.7", "END\n", ""), std::nullopt);
}

TEST(ProgramInfo, UsageFitsAnEightyColumnTerminalAndNamesEverySetting) {
  const std::string usage = program_info("--help", "1", platform_help()).value_or("");
  std::istringstream lines(usage);
  for (std::string line; std::getline(lines, line);) {
    SCOPED_TRACE(line);
    EXPECT_LT(line.size(), 80u);
  }
  for (const char* said : {"current folder", "three byte sums and a digest", "SUMCHECK_EXIT_STATUS=verdict",
                           "SUMCHECK_PRINTER", "The manual: "}) {
    EXPECT_NE(usage.find(said), std::string::npos) << said;
  }
  // What holds on this platform only comes last.
  EXPECT_TRUE(usage.ends_with(platform_help())) << usage;
  EXPECT_TRUE(usage.ends_with("\n"));
}

}  // namespace
}  // namespace sumcheck
