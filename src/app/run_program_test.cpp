/*
 * Checks the start-up helpers by themselves and then the whole program over files, keys and a
 * printer held in memory. A run ends by throwing ProgramEnd, which the helpers here catch and
 * return, so a test can look at the kind of end, the context and the screen afterwards. The exit
 * status tests feed that end and the same context to exit_status, as the status depends on both.
 */
#include "app/run_program.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "manifest/word_digest.h"
#include "testing/memory_devices.h"

namespace sumcheck {
namespace {

// Each case lists the arguments after the program name, the text they must join to, and the mode
// that text selects. The near misses differ from the access word by a blank, a tab, letter case or
// length, since only an exact match may select the calculation mode.
TEST(StartUp, CommandLineTextAndModeSelection) {
  const struct {
    std::vector<const char*> args;
    const char* text;
    RunMode mode;
  } cases[] = {
      {{}, "", RunMode::Verification},
      {{"   "}, "", RunMode::Verification},
      {{"TOUCAN"}, "TOUCAN", RunMode::Calculation},
      {{"  TOUCAN"}, "TOUCAN", RunMode::Calculation},
      {{"", "TOUCAN"}, "TOUCAN", RunMode::Calculation},  // a leading empty argument is a blank
      {{"TOUCAN "}, "TOUCAN ", RunMode::Verification},
      {{"TOUCAN", ""}, "TOUCAN ", RunMode::Verification},
      {{"toucan"}, "toucan", RunMode::Verification},
      {{"Toucan"}, "Toucan", RunMode::Verification},
      {{"TOUCAN", "NOW"}, "TOUCAN NOW", RunMode::Verification},
      {{"\tTOUCAN"}, "\tTOUCAN", RunMode::Verification},
      {{"TOUCA"}, "TOUCA", RunMode::Verification},
      {{"a", " b", "c "}, "a  b c ", RunMode::Verification},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    // The program name goes first because command_line_text skips argv[0].
    std::vector<const char*> argv = {"sumcheck"};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    const std::string text = command_line_text(static_cast<int>(argv.size()), argv.data());
    EXPECT_EQ(text, c.text);
    EXPECT_EQ(select_mode(text, "TOUCAN"), c.mode);
  }
}

// The program over an in-memory copy of the sample distribution.
struct ProgramRun : MemoryConsole {
  MemoryFiles files;
  ScriptedPrinter printer;
  // Stands after the files and the printer because members are initialised in the order of their
  // declaration; the console comes from the base class, which is built before them.
  ProgramContext context{console, files, printer, 4};  // a machine of four cores

  ProgramRun() {
    Manifest m;
    initialise_manifest(m);
    // Entries count from 1, and the built-in manifest names 21 files. Each is copied under its
    // manifest name, so an untouched ProgramRun passes.
    for (int k = 1; k <= 21; ++k) {
      const std::string& name = m.entries[k].name;
      files.add_copy(name, SUMCHECK_SOURCE_DIR "/distribution/" + name);
    }
  }
  // Turns the exception that ends the program into a return value. Getting past the try block
  // would break the promise that run_program never returns, and is reported as a failure.
  ProgramEnd run(const std::string& command_line = "") {
    try {
      run_program(context, command_line, "TOUCAN");
    } catch (const ProgramEnd& end) {
      return end;
    }
    ADD_FAILURE() << "run_program returned";
    return {};
  }
};

// What each end leaves for the exit status: under the setting, and without it.
TEST(ExitStatus, FollowsTheOutcomeOnlyWhenAskedTo) {
  const auto missing = [](ProgramRun& r) { r.files.files.erase("INSTALL.TXT"); };
  const struct {
    const char* what;
    const char* command_line;
    // Changes the files, keys or printer of a run that is built but not started, so each case
    // begins from an intact distribution.
    std::function<void(ProgramRun&)> set_up;
    int status;
  } cases[] = {
      {"all files pass", "", [](ProgramRun&) {}, kExitPassed},
      {"a file is missing", "", missing, kExitFailed},
      {"a file fails its sums", "", [](ProgramRun& r) { r.files.files["estuary.tdc"].bytes[100] ^= 1; },
       kExitFailed},
      {"a read error", "", [](ProgramRun& r) { r.files.files["TIDECALC.EXE"].read_error_at = 5000; },
       kExitFatal},
      {"the stop key is no key in the run", "", [](ProgramRun& r) { r.keys.type("S"); }, kExitPassed},
      {"every row Good", "TOUCAN", [](ProgramRun&) {}, kExitPassed},
      {"a row Bad", "TOUCAN", missing, kExitFailed},
      {"the last row Bad", "TOUCAN", [](ProgramRun& r) { r.files.files.erase("TIDEGRID.DLL"); }, kExitFailed},
      {"the stop key", "TOUCAN", [](ProgramRun& r) { r.keys.type("S"); }, kExitFailed},
      {"the printer out of paper after every row Good", "TOUCAN",
       [](ProgramRun& r) {
         // The two Enters answer the display question and the pause before row 15; y asks for the
         // report and A for all its rows.
         r.keys.typed_at_prompts = true;
         r.keys.type("\n\ny\nA\n");
         // The failure comes when every mark is already Good, so the fatal status has to come from
         // the kind of end and not from the marks.
         r.printer.script[0] = PrinterStatus{true, false, false};
       },
       kExitFatal},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A new run for each case, since set_up may erase or alter files.
    ProgramRun r;
    c.set_up(r);
    const ProgramEnd end = r.run(c.command_line);
    // The same end is judged under both rules: AlwaysZero must give 0 even where Verdict gives the
    // fatal status.
    EXPECT_EQ(exit_status(ExitStatusRule::Verdict, r.context, end.kind), c.status);
    EXPECT_EQ(exit_status(ExitStatusRule::AlwaysZero, r.context, end.kind), 0);
  }
}

// A stamped manifest in place of the built-in one: its entries, in folders,
// and its access word in place of the build's; a damaged one ends the
// program before any file is looked at.
TEST(StampedManifest, TakesThePlaceOfTheBuiltInOneAndADamagedOneEndsTheProgram) {
  MemoryConsole c;
  MemoryFiles files;
  ScriptedPrinter printer;
  files.add("docs/a.txt", "abc");
  files.add("b.bin", "xy");
  StampLookup stamp;
  stamp.kind = StampLookup::Kind::Stamped;
  Manifest& m = stamp.contents.manifest;
  m.entry_count = 2;
  m.entries[1] = {"docs/a.txt", 197, 129, 365, 2, 1, {}};
  // This entry has zeros where the one above has 197, 129 and 365, and the run below still expects
  // all files to pass.
  m.entries[2] = {"b.bin", 0, 0, 0, 1, 2, {}};
  const std::uint8_t salt[16] = {7};
  // The salt and the 10 rounds must be the ones the digest was made with; otherwise "my word"
  // would not match its own stamp.
  stamp.contents.word = StampedWord{{7}, 10, access_word_digest("my word", salt, 10)};
  // Each call gets its own console and context, so no screen text or marks carry over, while the
  // files and the printer are shared by all the runs.
  const auto run = [&](const StampLookup& s, const std::string& command_line) {
    MemoryConsole con;
    con.keys.typed_at_prompts = true;
    // With two entries the table never reaches the pause before row 15. In the calculation mode
    // the first Enter shows the table and the second answers the print question with an empty
    // line, which prints nothing.
    con.keys.type("\n\n\n\n");
    ProgramContext context(con.console, files, printer, 1);
    ProgramEnd end;
    try {
      run_program(context, command_line, "TOUCAN", s);
    } catch (const ProgramEnd& e) {
      end = e;
    }
    std::string text;
    for (int r = 1; r <= 24; ++r) text += std::string(con.screen.row_text(r)) + "\n";
    return std::make_pair(end, text);
  };
  {
    const auto [end, text] = run(stamp, "");
    EXPECT_NE(text.find("The file:  1 docs/a.txt was found"), std::string::npos) << text;
    EXPECT_NE(text.find("All files passed"), std::string::npos) << text;
  }
  // Only the first word may select the calculation mode. "TOUCAN" is the build's word and must
  // stop working while the stamp holds its own; the other two differ by a blank and by a capital
  // letter.
  for (const char* word : {"my word", "TOUCAN", "my word ", "My word"}) {
    SCOPED_TRACE(word);
    const auto [end, text] = run(stamp, word);
    EXPECT_EQ(text.find("ALL DONE CALCULATING") != std::string::npos, std::string_view(word) == "my word")
        << text;
  }
  stamp.contents.word.reset();  // the build's word
  EXPECT_NE(run(stamp, "TOUCAN").second.find("ALL DONE CALCULATING"), std::string::npos);
  StampLookup damaged;
  damaged.kind = StampLookup::Kind::Damaged;
  damaged.why = "a stamp whose digest does not match it";
  files.files.clear();  // nothing to find: no file is looked at
  const auto [end, text] = run(damaged, "");
  // The end is checked twice, in the exception's fields and in the report on the screen, so that
  // the two cannot drift apart.
  EXPECT_EQ(end.kind, ProgramEnd::Kind::Error);
  EXPECT_EQ(end.error_number, kDamagedManifest);
  EXPECT_EQ(end.location, 930);
  EXPECT_EQ(text.find("This program"), std::string::npos) << text;
  EXPECT_NE(text.find("Error 62  at pgm-ctr: 930 "), std::string::npos) << text;
}

TEST(ExitStatus, OutputThatWasLostIsAFatalEndOnlyWhenTheVerdictIsAsked) {
  // Lost output must turn each of the three statuses into the fatal one, a pass included.
  for (int status : {kExitPassed, kExitFailed, kExitFatal}) {
    SCOPED_TRACE(status);
    std::FILE* errors = std::tmpfile();
    ASSERT_NE(errors, nullptr);
    EXPECT_EQ(exit_status_after_output(ExitStatusRule::Verdict, status, "", errors), status);
    EXPECT_EQ(exit_status_after_output(ExitStatusRule::AlwaysZero, 0, "No space left on device", errors), 0);
    // Neither call so far may write: the first had no failure to report and the second was not
    // asked for a verdict.
    EXPECT_EQ(std::ftell(errors), 0) << "nothing said";
    EXPECT_EQ(exit_status_after_output(ExitStatusRule::Verdict, status, "No space left on device", errors),
              kExitFatal);
    // Goes back to the start for reading; a stream open for both needs such a step between writing
    // and reading.
    std::rewind(errors);
    char text[100] = {};
    EXPECT_NE(std::fgets(text, sizeof text, errors), nullptr);
    EXPECT_STREQ(text, "sumcheck: write error: No space left on device\n");
    std::fclose(errors);
  }
}

TEST(ExitStatus, TheWordVerdictInAnyLetterCaseWithBlanksAroundItAsksForIt) {
  // cmd's `set SUMCHECK_EXIT_STATUS=verdict && sumcheck` keeps the blank
  // before "&&" in the value; a value read from a file may end in CR LF.
  // Blanks are every white-space byte.
  const struct {
    const char* setting;
    ExitStatusRule rule;
  } cases[] = {
      {"verdict", ExitStatusRule::Verdict},     {"verdict ", ExitStatusRule::Verdict},
      {"  verdict", ExitStatusRule::Verdict},   {" Verdict  ", ExitStatusRule::Verdict},
      {"VERDICT", ExitStatusRule::Verdict},     {"vErDiCt", ExitStatusRule::Verdict},
      {"", ExitStatusRule::AlwaysZero},         {"   ", ExitStatusRule::AlwaysZero},
      {"ver dict", ExitStatusRule::AlwaysZero}, {"verdicts", ExitStatusRule::AlwaysZero},
      {"verdict,", ExitStatusRule::AlwaysZero}, {"\tverdict", ExitStatusRule::Verdict},
      {"verdict\r\n", ExitStatusRule::Verdict}, {"\n\v\fverdict\t\r", ExitStatusRule::Verdict},
      {" \t\r\n", ExitStatusRule::AlwaysZero},  {"ver\tdict", ExitStatusRule::AlwaysZero},
      {"1", ExitStatusRule::AlwaysZero},        {"yes", ExitStatusRule::AlwaysZero},
      {"0", ExitStatusRule::AlwaysZero},
  };
  for (const auto& c : cases) {
    // The quotes make blanks at either end visible when a case fails.
    SCOPED_TRACE(std::string("\"") + c.setting + "\"");
    EXPECT_EQ(exit_status_rule(c.setting), c.rule);
  }
  // An unset variable arrives as null. It stands outside the table because the trace text above
  // cannot be built from a null pointer.
  EXPECT_EQ(exit_status_rule(nullptr), ExitStatusRule::AlwaysZero);
}

}  // namespace
}  // namespace sumcheck
