/*
 * Checks how a single entry is judged under each check mode: the outcome, the run verdict and the
 * exact failure line, blanks included. The tables pair an entry with a found result, and
 * Rig::verify passes both on and returns what that call wrote. Modes are plain floats here, so
 * values that select no rule can be tried too. Each table case gets a fresh Rig, because the
 * verdicts persist between calls and a failure stays in the run verdict.
 */
#include "verify/verify_entry.h"

#include <gtest/gtest.h>

#include <string>

#include "testing/memory_devices.h"

namespace sumcheck {
namespace {

struct Rig : MemoryConsole {
  Rig() { screen.keep_line_log(true); }
  // The run verdict starts as run_verification would set it, since verify_entry never sets it to
  // passed. The outcome starts at 0, which is neither pass nor fail, so a rule that left it alone
  // would show.
  Verdicts verdicts{0, kAllPassed};

  // What was written since the last call, as a line-by-line device gets
  // it: the failure line, if any, with every blank written and its line end.
  std::string verify(int index, const ManifestEntry& entry, const FileResult& found) {
    verify_entry(index, entry, found, verdicts, console);
    return screen.take_line_log();
  }
};

// The digest is left out here and in matching(), so the full check turns on presence, sums and
// length until a test sets digests.
ManifestEntry entry(float mode, float length = 1000) {
  return ManifestEntry{"notes.txt", 123, 45, 678, length, mode};
}
// The length comes before the sums here but after them in ManifestEntry. The values are plain
// numbers, so a mixed-up order would still compile.
FileResult matching(float length = 1000) {
  return FileResult{1, length, 123, 45, 678};
}
FileResult missing() {
  return FileResult{-1, 0, 0, 0, 0};
}

// Each failing row departs from matching() in one value, so each comparison has to catch its own
// case. The missing file keeps matching values, which leaves its presence as the only reason to
// fail.
TEST(VerifyEntry, FullCheck) {
  const struct {
    const char* what;
    FileResult found;
    float outcome;
    const char* line;
  } cases[] = {
      {"all equal", matching(), kPass, ""},
      {"missing, whatever its values", FileResult{-1, 1000, 123, 45, 678}, kFail,
       "File  7 notes.txt does not exist! "},
      {"byte sum differs", FileResult{1, 1000, 124, 45, 678}, kFail, "File  7 notes.txt did not pass check!"},
      {"masked sum differs", FileResult{1, 1000, 123, 46, 678}, kFail,
       "File  7 notes.txt did not pass check!"},
      {"xor sum differs", FileResult{1, 1000, 123, 45, 679}, kFail, "File  7 notes.txt did not pass check!"},
      {"length differs", FileResult{1, 999, 123, 45, 678}, kFail, "File  7 notes.txt did not pass check!"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Rig r;
    const std::string line = r.verify(7, entry(1), c.found);
    EXPECT_EQ(r.verdicts.check_outcome, c.outcome);
    EXPECT_EQ(r.verdicts.run_verdict, c.outcome == kPass ? kAllPassed : kSomeFailed);
    EXPECT_EQ(line, *c.line == '\0' ? std::string() : std::string(c.line) + "\n");
    // A failure line ends its row and moves the cursor to row 2; a pass writes nothing and leaves
    // it on row 1.
    EXPECT_EQ(r.screen.row(), *c.line == '\0' ? 1 : 2);
  }
}

TEST(VerifyEntry, FullCheckComparesSumsAsStoredInSinglePrecision) {
  Rig r;
  ManifestEntry e = entry(1);
  // 2^24 + 1 lies halfway between the floats 16777216 and 16777218 and rounds to the even one, so
  // sums that differ by one as integers compare equal.
  e.byte_sum = static_cast<float>(16777217.0);  // stored as 16777216
  FileResult found = matching();
  found.byte_sum = static_cast<float>(16777216.0);
  r.verify(1, e, found);
  EXPECT_EQ(r.verdicts.check_outcome, kPass);
}

TEST(VerifyEntry, OnlyTheFullCheckComparesADigestAndOnlyWhenTheEntryCarriesOne) {
  const FileDigest stored{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
  FileDigest other = stored;
  // Only the last of the sixteen bytes differs, so a comparison that stopped early would miss it.
  other[15] = 17;
  const struct {
    const char* what;
    float mode;
    FileDigest expected, found;
    float outcome;
    const char* line;
  } cases[] = {
      {"full, digests equal", 1, stored, stored, kPass, ""},
      {"full, digest differs", 1, stored, other, kFail, "File  7 notes.txt did not pass check!\n"},
      {"full, the entry carries none", 1, FileDigest{}, other, kPass, ""},
      {"presence only, digest differs", 2, stored, other, kPass, ""},
      {"length tolerance, digest differs", 3, stored, other, kPass, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Rig r;
    ManifestEntry e = entry(c.mode);
    e.digest = c.expected;
    FileResult found = matching();
    found.digest = c.found;
    EXPECT_EQ(r.verify(7, e, found), c.line);
    EXPECT_EQ(r.verdicts.check_outcome, c.outcome);
    EXPECT_EQ(r.verdicts.run_verdict, c.outcome == kPass ? kAllPassed : kSomeFailed);
  }
  // A missing file fails as missing, digest or not.
  Rig r;
  ManifestEntry e = entry(1);
  e.digest = stored;
  EXPECT_EQ(r.verify(7, e, missing()), "File  7 notes.txt does not exist! \n");
}

TEST(VerifyEntry, PresenceOnly) {
  Rig r;
  // Length and sums all disagree with the entry, yet it passes: this mode looks at presence alone.
  r.verify(12, entry(2), FileResult{1, 5, 1, 2, 3});
  EXPECT_EQ(r.verdicts.check_outcome, kPass);
  EXPECT_EQ(r.verify(12, entry(2), missing()), "File  12 notes.txtdoes not exist!\n");
  EXPECT_EQ(r.verdicts.check_outcome, kFail);
  EXPECT_EQ(r.verdicts.run_verdict, kSomeFailed);
}

// The upper bound is inclusive: 300000 passes for 1000. The lower one is 1000 times a double
// slightly above 0.8, so just over 800, and 800 fails. Rounding that product to double would give
// exactly 800 and let it pass; 4 against 5 turns on the same effect. For an expected length of 0
// both bounds are 0, so only 0 passes.
TEST(VerifyEntry, LengthToleranceBand) {
  const struct {
    float expected, found;
    bool passes;
  } cases[] = {
      {1000, 800, false},
      {1000, 801, true},
      {1000, 1000, true},
      {1000, 300000, true},
      {1000, 300001, false},
      {0, 0, true},
      {0, 1, false},
      {0, -1, false},
      {5, 4, false},
      {5, 5, true},
      {1001, 801, true},
      {1001, 800, false},
      {16777215, 13421772, false},
      {16777215, 13421773, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.expected) + " " + std::to_string(c.found));
    Rig r;
    const std::string line = r.verify(13, entry(3, c.expected), matching(c.found));
    EXPECT_EQ(r.verdicts.check_outcome, c.passes ? kPass : kFail);
    // One blank follows "File" here because this line's head has none of its own and the number
    // brings one; the other failure lines show two.
    EXPECT_EQ(line, c.passes ? "" : "File 13 notes.txt is wrong length\n");
  }
}

TEST(VerifyEntry, LengthToleranceWithAMissingFile) {
  Rig r;
  // length 0 would pass the band
  EXPECT_EQ(r.verify(13, entry(3, 0), missing()), "File  13 notes.txtdoes not exist!\n");
  EXPECT_EQ(r.verdicts.check_outcome, kFail);
}

TEST(VerifyEntry, ModesWithoutARuleChangeNothing) {
  // The mode is matched by exact float equality. Truncating it to an integer would turn 1.5 into
  // the full check and 2.5 into presence only.
  for (float mode : {4.0f, 0.0f, 2.5f, 5.0f, 1.5f}) {
    SCOPED_TRACE(mode);
    for (float before : {0.0f, kPass, kFail}) {
      Rig r;
      r.verdicts.check_outcome = before;
      // A missing file would fail under any of the three rules, so an unchanged outcome shows that
      // none ran.
      r.verify(1, entry(mode), missing());
      EXPECT_EQ(r.verdicts.check_outcome, before);
      EXPECT_EQ(r.verdicts.run_verdict, kAllPassed);
      EXPECT_EQ(r.screen.generation(), 0u);
    }
  }
}

TEST(VerifyEntry, EachFailureWritesItsLineAndTheVerdictStaysFailed) {
  Rig r;
  std::string written = r.verify(1, entry(1), missing());
  // This pass sets the check outcome back to kPass and writes nothing, but the run verdict keeps
  // the first entry's failure.
  written += r.verify(2, entry(1), matching());
  written += r.verify(3, entry(2), missing());
  EXPECT_EQ(r.verdicts.check_outcome, kFail);
  EXPECT_EQ(r.verdicts.run_verdict, kSomeFailed);
  EXPECT_EQ(written, "File  1 notes.txt does not exist! \nFile  3 notes.txtdoes not exist!\n");
  EXPECT_EQ(r.screen.row(), 3);
}

TEST(VerifyEntry, FailureLineStartsWhereTheCursorStandsUnderTheLineFitTest) {
  Rig r;
  // These 57 characters leave the cursor at column 58. "File ", the number with its blanks and the
  // name bring the row to 76, so the 17 characters of the tail no longer fit in 80 columns and
  // move whole to the next row.
  r.console.put_item("doing file 21  of  21  percent file done  99             ");
  EXPECT_EQ(
      r.verify(2, ManifestEntry{"INSTALL.TXT", 1, 1, 1, 1, 1}, missing()),
      "doing file 21  of  21  percent file done  99             File  2 INSTALL.TXT\n does not exist! \n");
}

}  // namespace
}  // namespace sumcheck
