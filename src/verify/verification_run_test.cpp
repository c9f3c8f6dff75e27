#include "verify/verification_run.h"

#include <gtest/gtest.h>

#include <array>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "testing/memory_devices.h"
#include "verify/console_sum_reporter.h"

namespace sumcheck {
namespace {

// The screen that the README's tour shows, between its markers: each row
// and a newline, trailing empty rows dropped (the end-to-end tests hold the
// terminal's screen to the same text).
std::string readme_tour_screen() {
  std::ifstream in(SUMCHECK_SOURCE_DIR "/README.md", std::ios::binary);
  const std::string readme((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::string begin = "<!-- tour-screen-begin -->\n```\n", end = "```\n<!-- tour-screen-end -->";
  const auto from = readme.find(begin), to = readme.find(end);
  if (from == std::string::npos || to == std::string::npos) return "<no tour in README.md>";
  return readme.substr(from + begin.size(), to - from - begin.size());
}

// The verification run over an in-memory copy of the sample distribution.
struct VerificationRig : MemoryConsole {
  MemoryFiles files;
  ConsoleSumReporter engine_reporter{console};
  SumEngine engine{engine_reporter, files, BlockReader::workers_for(4)};  // a machine of four cores
  Manifest manifest;
  std::array<FileResult, kSlots> results{};
  Verdicts verdicts;

  VerificationRig() {
    screen.keep_line_log(true);
    initialise_manifest(manifest);
    for (int k = 1; k <= 21; ++k) {
      const std::string& name = manifest.entries[k].name;
      files.add_copy(name, SUMCHECK_SOURCE_DIR "/distribution/" + name);
    }
  }
  // The run over the manifest as it stands then.
  ProgramEnd run() {
    engine.expect_entries(entry_names(manifest));
    try {
      run_verification({console, engine, manifest, results, verdicts});
    } catch (const ProgramEnd& end) {
      return end;
    }
    ADD_FAILURE() << "run_verification returned";
    return {};
  }
  // The end of what was written, as a line-by-line device gets it (every
  // blank that was written, none that was not).
  std::string log_tail(std::size_t count) {
    const std::string log = screen.take_line_log();
    return log.substr(log.size() > count ? log.size() - count : 0);
  }
  // The screen as the last question showed it while it waited, in the
  // tour's form.
  std::string tour_screen() const {
    std::string shown;
    for (const std::string& row : display.wait_screen) shown += row + "\n";
    while (shown.ends_with("\n\n")) shown.pop_back();
    return shown;
  }
  // The last `count` rows up to the output position's row.
  std::vector<std::string> last_rows(int count) const {
    std::vector<std::string> out;
    for (int r = screen.row() - count + 1; r <= screen.row(); ++r) out.push_back(trimmed(screen.row_text(r)));
    return out;
  }
};

TEST(VerificationRun, IntactDistributionPasses) {
  VerificationRig r;
  r.keys.type("\n");
  const ProgramEnd end = r.run();
  EXPECT_EQ(end.kind, ProgramEnd::Kind::Normal);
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
  EXPECT_EQ(r.verdicts.run_verdict, kAllPassed);
  for (int k = 1; k <= 21; ++k) EXPECT_EQ(r.results[k].presence, 1);
  // The release's executable sums above 2^24: single-precision rounding is
  // part of the built-in manifest.
  EXPECT_GT(r.results[5].byte_sum, 16777216.0f);
}

TEST(VerificationRun, DamagedDistributionReportsEachFailureInManifestOrder) {
  VerificationRig r;
  r.files.files.erase("INSTALL.TXT");                      // 2, full check
  r.files.files["estuary.tdc"].bytes[100] ^= 1;            // 7, full check
  r.files.files.erase("STATION1.DAT");                     // 12, presence only
  std::string& cut = r.files.files["STATION2.DAT"].bytes;  // 13, length tolerance
  cut.resize((cut.size() - 1) * 4 / 5 + 1);
  r.display.keep_wait_screen = true;
  EXPECT_EQ(r.run().kind, ProgramEnd::Kind::Normal);
  // The README's tour is this very screen.
  EXPECT_EQ(r.tour_screen(), readme_tour_screen());
  EXPECT_EQ(r.screen.row(), 24);
  EXPECT_EQ(r.verdicts.run_verdict, kSomeFailed);
  EXPECT_EQ(r.results[2].presence, -1);
  EXPECT_EQ(r.results[2].length, 0);
}

TEST(VerificationRun, TheDigestFailsAFileWhoseSumsAreUnchangedUnlessTheEntryCarriesNone) {
  // Two bytes of the executable swapped, or its first byte changed: the
  // sums and the length are still the manifest's, the digest is not. With
  // the entry's digest zeroed, the sums alone judge it, and it passes. The
  // failure line the built program then shows is held by the end-to-end
  // tests, over the same two changes.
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
    for (const bool zeroed : {false, true}) {
      SCOPED_TRACE(std::string(c.what) + (zeroed ? ", digest zeroed" : ""));
      VerificationRig r;
      const ManifestEntry& exe = r.manifest.entries[5];
      ASSERT_EQ(exe.name, "TIDECALC.EXE");
      c.change(r.files.files["TIDECALC.EXE"].bytes);
      if (zeroed) r.manifest.entries[5].digest = {};
      r.run();
      const FileResult& found = r.results[5];
      EXPECT_EQ(found.byte_sum, exe.byte_sum);
      EXPECT_EQ(found.masked_sum, exe.masked_sum);
      EXPECT_EQ(found.xor_sum, exe.xor_sum);
      EXPECT_EQ(found.length, exe.length);
      if (zeroed) {
        EXPECT_EQ(r.verdicts.run_verdict, kAllPassed);
        EXPECT_EQ(trimmed(r.screen.row_text(21)), "All files passed");
      } else {
        EXPECT_EQ(r.verdicts.run_verdict, kSomeFailed);  // the only file changed failed
      }
    }
  }
}

TEST(VerificationRun, KeysTypedWhileSummingDoNotAnswerTheClosingPrompt) {
  VerificationRig r;
  r.keys.type("\n\n\n");  // taken by the engine's polls, one per byte
  const ProgramEnd end = r.run();
  EXPECT_EQ(end.kind, ProgramEnd::Kind::Normal);
  EXPECT_TRUE(r.console.input_ended());  // the prompt found no key left
}

TEST(VerificationRun, StopKeyDoesNothingThere) {
  VerificationRig r;
  r.keys.type("SSSS");
  r.run();
  EXPECT_EQ(trimmed(r.screen.row_text(21)), "All files passed");
}

TEST(VerificationRun, FileErrorEndsWithTheFatalErrorReport) {
  VerificationRig r;
  r.files.files["TIDECALC.EXE"].read_error_at = 5000;
  const ProgramEnd end = r.run();
  EXPECT_EQ(end.kind, ProgramEnd::Kind::Error);
  EXPECT_EQ(end.error_number, 57);
  EXPECT_EQ(trimmed(r.screen.row_text(r.screen.row())), "Error 57  at pgm-ctr: 330");
}

}  // namespace
}  // namespace sumcheck
