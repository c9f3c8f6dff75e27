/*
 * Checks how the program reads its command line, runs and ends, with files, keys, screen and
 * printer held in memory. A whole-program test sets up a ProgramRun, first damages its files or
 * queues keys, and then lets the program run until it throws a ProgramEnd. After that it reads the
 * screen rows, and from the context the per-file results and the run verdict. The exit status
 * tests take the same context and the kind of end one step further, to the status under each rule.
 */
#include "driver/start_up.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "testing/memory_devices.h"
#include "verify/verification_run.h"

namespace sumcheck {
namespace {

// Arguments are joined with one blank between them, then leading blanks are dropped, while tabs
// and trailing blanks stay. So "a", " b", "c " becomes "a  b c ", and "TOUCAN" followed by an
// empty argument becomes "TOUCAN ", which no longer equals the word and selects verification.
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
    // The program's own name comes first, as in main, and must not turn up in the text. No null
    // pointer ends this array, so only the count passed with it marks its end.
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
  // Members are initialised in the order they are declared, so files and printer have to stand
  // above the context that is built from them.
  ProgramContext context{console, files, printer, 4};  // a machine of four cores

  ProgramRun() {
    // The log is switched on before anything is written, as log_tail needs the text with its
    // trailing blanks, which last_rows trims away.
    screen.keep_line_log(true);
    Manifest m;
    initialise_manifest(m);
    // Manifest entries count from 1, like the file numbers on the screen, so entries[k] and
    // results[k] speak of file k.
    for (int k = 1; k <= 21; ++k) {
      const std::string& name = m.entries[k].name;
      files.add_copy(name, SUMCHECK_SOURCE_DIR "/distribution/" + name);
    }
  }
  // A run ends by throwing, so the exception is the expected way out and becomes the return value.
  // Set-up has to be done before this call.
  ProgramEnd run(const std::string& command_line = "") {
    try {
      run_program(context, command_line, "TOUCAN");
    } catch (const ProgramEnd& end) {
      return end;
    }
    // ADD_FAILURE records the failure and goes on, whereas FAIL would return without a value,
    // which does not compile in a function that returns one.
    ADD_FAILURE() << "run_program returned";
    return {};
  }
  // The end of what was written, as a line-by-line device gets it (every
  // blank that was written, none that was not).
  std::string log_tail(std::size_t count) {
    const std::string log = screen.take_line_log();
    // A log shorter than `count` is returned whole. Without the test the unsigned subtraction
    // would wrap round and substr would throw.
    return log.substr(log.size() > count ? log.size() - count : 0);
  }
  // The last `count` rows up to the output position's row.
  std::vector<std::string> last_rows(int count) const {
    std::vector<std::string> out;
    // Both ends are included: with the output position in row 24 and a count of 5, rows 20 to 24
    // are returned.
    for (int r = screen.row() - count + 1; r <= screen.row(); ++r) out.push_back(trimmed(screen.row_text(r)));
    return out;
  }
};

TEST(VerificationRun, IntactDistributionPasses) {
  ProgramRun r;
  r.keys.type("\n");
  const ProgramEnd end = r.run();
  EXPECT_EQ(end.kind, ProgramEnd::Kind::Normal);
  // With five rows read up to row 24, the last progress line is in row 20 and the verdict in row
  // 21, the row that other tests here read directly.
  EXPECT_EQ(r.screen.row(), 24);
  // The verdict follows the last progress line's row directly.
  EXPECT_EQ(r.last_rows(5), (std::vector<std::string>{
                                "doing file 21  of  21  percent file done  99",
                                "All files passed",
                                "",
                                "CHECK SUM PROGRAM COMPLETE HIT ENTER TO RETURN TO DOS OR WINDOWS?",
                                "",
                            }));
  const std::string tail =
      "doing file 21  of  21  percent file done  99             \nAll files passed \n\n"
      "CHECK SUM PROGRAM COMPLETE HIT ENTER TO RETURN TO DOS OR WINDOWS? \n";
  EXPECT_EQ(r.log_tail(tail.size()), tail);
  EXPECT_EQ(r.context.verdicts.run_verdict, kAllPassed);
  for (int k = 1; k <= 21; ++k) EXPECT_EQ(r.context.results[k].presence, 1);
  // The release's executable sums above 2^24: single-precision rounding is
  // part of the built-in manifest.
  EXPECT_GT(r.context.results[5].byte_sum, 16777216.0f);
}

TEST(VerificationRun, DamagedDistributionReportsEachFailureInManifestOrder) {
  ProgramRun r;
  r.files.files.erase("INSTALL.TXT");                      // 2, full check
  // Flipping one bit keeps the length, so this file can be caught only by its contents.
  r.files.files["estuary.tdc"].bytes[100] ^= 1;            // 7, full check
  r.files.files.erase("STATION1.DAT");                     // 12, presence only
  std::string& cut = r.files.files["STATION2.DAT"].bytes;  // 13, length tolerance
  // Multiplying before dividing keeps the rounding small: 1001 bytes are cut to 1000 * 4 / 5 + 1 =
  // 801.
  cut.resize((cut.size() - 1) * 4 / 5 + 1);
  // Failed files do not make the end an error. They show only in the verdict and the results.
  EXPECT_EQ(r.run().kind, ProgramEnd::Kind::Normal);
  // The first report shares the row of the last progress line and its message falls to the next
  // row, while each later report fits in a row of its own.
  EXPECT_EQ(r.last_rows(10),
            (std::vector<std::string>{
                "doing file 21  of  21  percent file done  99             File  2 INSTALL.TXT",
                " does not exist!",
                "File  7 estuary.tdc did not pass check!",
                "File  12 STATION1.DATdoes not exist!",
                "File 13 STATION2.DAT is wrong length",
                "",
                "Some files are missing, the wrong length or did not pass sumcheck",
                "",
                "CHECK SUM PROGRAM COMPLETE HIT ENTER TO RETURN TO DOS OR WINDOWS?",
                "",
            }));
  EXPECT_EQ(r.context.verdicts.run_verdict, kSomeFailed);
  // A missing file is marked -1, not 0, where a file that was found has 1.
  EXPECT_EQ(r.context.results[2].presence, -1);
  EXPECT_EQ(r.context.results[2].length, 0);
}

TEST(VerificationRun, TheDigestFailsAFileWhoseSumsAreUnchangedUnlessTheEntryCarriesNone) {
  // Two bytes of the executable swapped, or its first byte changed: the
  // sums and the length are still the manifest's, the digest is not. With
  // the entry's digest zeroed, the sums alone judge it, and it passes.
  Manifest manifest;
  initialise_manifest(manifest);
  const ManifestEntry& exe = manifest.entries[5];
  // The test damages the file by name but reads its result by number, so it stops here if entry 5
  // is another file.
  ASSERT_EQ(exe.name, "TIDECALC.EXE");
  const struct {
    const char* what;
    void (*change)(std::string&);
  } cases[] = {
      {"two bytes swapped",
       [](std::string& b) {
         // The first byte has no part in the sums, as the other case shows, so swapping it with
         // its neighbour would alter them; the search starts at 1. Equal neighbours are passed
         // over because swapping them changes nothing: in 10 20 20 30, i stops at 2 and the result
         // is 10 20 30 20.
         std::size_t i = 1;
         while (b[i] == b[i + 1]) ++i;
         std::swap(b[i], b[i + 1]);
       }},
      {"the first byte changed", [](std::string& b) { b[0] = static_cast<char>(b[0] ^ 0x20); }},
  };
  for (const auto& c : cases) {
    for (const bool zeroed : {false, true}) {
      SCOPED_TRACE(std::string(c.what) + (zeroed ? ", digest zeroed" : ""));
      ProgramRun r;
      c.change(r.files.files["TIDECALC.EXE"].bytes);
      // A fresh copy for each run keeps a zeroed digest from reaching the next case.
      Manifest m = manifest;
      if (zeroed) m.entries[5].digest = {};
      r.context.engine.expect_entries(entry_names(m));
      try {
        // run_program takes no manifest, so the verification is called directly with the altered
        // one, after the engine has been given its names. The end it throws is dropped, as only
        // what it left behind is checked.
        run_verification({r.console, r.context.engine, m, r.context.results, r.context.verdicts});
      } catch (const ProgramEnd&) {
      }
      const FileResult& found = r.context.results[5];
      // These are compared with the untouched entry, which proves that only the digest can tell
      // the damaged file from the real one.
      EXPECT_EQ(found.byte_sum, exe.byte_sum);
      EXPECT_EQ(found.masked_sum, exe.masked_sum);
      EXPECT_EQ(found.xor_sum, exe.xor_sum);
      EXPECT_EQ(found.length, exe.length);
      if (zeroed) {
        EXPECT_EQ(r.context.verdicts.run_verdict, kAllPassed);
        EXPECT_EQ(trimmed(r.screen.row_text(21)), "All files passed");
      } else {
        EXPECT_EQ(r.context.verdicts.run_verdict, kSomeFailed);
        EXPECT_EQ(r.last_rows(7),
                  (std::vector<std::string>{
                      "doing file 21  of  21  percent file done  99             File  5 TIDECALC.EXE",
                      " did not pass check!",
                      "",
                      "Some files are missing, the wrong length or did not pass sumcheck",
                      "",
                      "CHECK SUM PROGRAM COMPLETE HIT ENTER TO RETURN TO DOS OR WINDOWS?",
                      "",
                  }));
      }
    }
  }
}

TEST(VerificationRun, KeysTypedWhileSummingDoNotAnswerTheClosingPrompt) {
  ProgramRun r;
  r.keys.type("\n\n\n");  // taken by the engine's polls, one per byte
  const ProgramEnd end = r.run();
  // Running out of input at the closing prompt still counts as a normal end.
  EXPECT_EQ(end.kind, ProgramEnd::Kind::Normal);
  EXPECT_TRUE(r.console.input_ended());  // the prompt found no key left
}

TEST(VerificationRun, StopKeyDoesNothingThere) {
  ProgramRun r;
  // The same key ends a calculation run as failed in the exit status table below; a verification
  // goes on to its verdict.
  r.keys.type("SSSS");
  r.run();
  EXPECT_EQ(trimmed(r.screen.row_text(21)), "All files passed");
}

TEST(VerificationRun, FileErrorEndsWithTheFatalErrorReport) {
  ProgramRun r;
  // The file opens and reads well up to this offset, so the error strikes in the middle of summing
  // and ends the whole run instead of being reported as one failed file.
  r.files.files["TIDECALC.EXE"].read_error_at = 5000;
  const ProgramEnd end = r.run();
  EXPECT_EQ(end.kind, ProgramEnd::Kind::Error);
  EXPECT_EQ(end.error_number, 57);
  EXPECT_EQ(trimmed(r.screen.row_text(r.screen.row())), "Error 57  at pgm-ctr: 330");
}

// What each end leaves for the exit status: under the setting, and without it.
TEST(ExitStatus, FollowsTheOutcomeOnlyWhenAskedTo) {
  const auto missing = [](ProgramRun& r) { r.files.files.erase("INSTALL.TXT"); };
  // An empty command line runs the verification and "TOUCAN" the calculation. The stop key row
  // expects a failure although no file is damaged.
  const struct {
    const char* what;
    const char* command_line;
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
         // No file is damaged here, yet the status is fatal: how the run ended outweighs a good
         // verdict.
         r.keys.typed_at_prompts = true;
         r.keys.type("\n\ny\nA\n");
         r.printer.script[0] = PrinterStatus{true, false, false};
       },
       kExitFatal},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ProgramRun r;
    c.set_up(r);
    const ProgramEnd end = r.run(c.command_line);
    // The kind of end is not enough, since a run with a missing file also ends as Normal; the
    // context supplies the verdict that separates passed from failed.
    EXPECT_EQ(exit_status(ExitStatusRule::Verdict, r.context, end.kind), c.status);
    EXPECT_EQ(exit_status(ExitStatusRule::AlwaysZero, r.context, end.kind), 0);
  }
}

TEST(ExitStatus, OutputThatWasLostIsAFatalEndOnlyWhenTheVerdictIsAsked) {
  for (int status : {kExitPassed, kExitFailed, kExitFatal}) {
    SCOPED_TRACE(status);
    std::FILE* errors = std::tmpfile();
    ASSERT_NE(errors, nullptr);
    // An empty error text means that no output was lost, so the status comes back unchanged.
    EXPECT_EQ(exit_status_after_output(ExitStatusRule::Verdict, status, "", errors), status);
    EXPECT_EQ(exit_status_after_output(ExitStatusRule::AlwaysZero, 0, "No space left on device", errors), 0);
    // The position is still 0 after both calls, so neither wrote a message. This has to be checked
    // before the next call, which does write one.
    EXPECT_EQ(std::ftell(errors), 0) << "nothing said";
    EXPECT_EQ(exit_status_after_output(ExitStatusRule::Verdict, status, "No space left on device", errors),
              kExitFatal);
    // C requires a repositioning between writing to a stream and reading from it, and the message
    // has to be read from its start.
    std::rewind(errors);
    char text[100] = {};
    EXPECT_NE(std::fgets(text, sizeof text, errors), nullptr);
    EXPECT_STREQ(text, "sumcheck: write error: No space left on device\n");
    std::fclose(errors);
  }
}

TEST(ExitStatus, TheWordVerdictInAnyLetterCaseWithBlanksAroundItAsksForIt) {
  // cmd's `set SUMCHECK_EXIT_STATUS=verdict && sumcheck` keeps the blank
  // before "&&" in the value.
  const struct {
    const char* setting;
    ExitStatusRule rule;
  } cases[] = {
      {"verdict", ExitStatusRule::Verdict},     {"verdict ", ExitStatusRule::Verdict},
      {"  verdict", ExitStatusRule::Verdict},   {" Verdict  ", ExitStatusRule::Verdict},
      {"VERDICT", ExitStatusRule::Verdict},     {"vErDiCt", ExitStatusRule::Verdict},
      {"", ExitStatusRule::AlwaysZero},         {"   ", ExitStatusRule::AlwaysZero},
      {"ver dict", ExitStatusRule::AlwaysZero}, {"verdicts", ExitStatusRule::AlwaysZero},
      {"verdict,", ExitStatusRule::AlwaysZero}, {"\tverdict", ExitStatusRule::AlwaysZero},
      {"1", ExitStatusRule::AlwaysZero},        {"yes", ExitStatusRule::AlwaysZero},
      {"0", ExitStatusRule::AlwaysZero},
  };
  for (const auto& c : cases) {
    // The quotes make leading and trailing blanks visible in a failure message.
    SCOPED_TRACE(std::string("\"") + c.setting + "\"");
    EXPECT_EQ(exit_status_rule(c.setting), c.rule);
  }
  // A null setting is what getenv returns for a variable that is not set, and it counts as not
  // asking.
  EXPECT_EQ(exit_status_rule(nullptr), ExitStatusRule::AlwaysZero);
}

}  // namespace
}  // namespace sumcheck
