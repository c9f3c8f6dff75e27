// Entry verification: one entry judged under its check mode, its failure
// line, the run-wide check outcome and run verdict.
#pragma once

#include "console/console.h"
#include "manifest/manifest.h"
#include "sums/sum_records.h"

namespace sumcheck {

enum class CheckMode { Full = 1, PresenceOnly = 2, LengthTolerance = 3, NoCheck = 4 };

inline constexpr float kPass = 200;
inline constexpr float kFail = 600;
inline constexpr float kAllPassed = 200;
inline constexpr float kSomeFailed = 6666;

struct Verdicts {
  float check_outcome = 0;  // 200 pass, 600 fail; kept by NoCheck
  float run_verdict = 0;    // set to 200 by the run, to 6666 by a failure
};

// The length band of LengthTolerance: fails when found > 300 E or
// found < 0.8 E, the lower bound formed at extended precision.
bool length_out_of_band(float found, float expected);

void verify_entry(int entry_index, const ManifestEntry& entry, const FileResult& found, Verdicts& verdicts,
                  Console& console);

}  // namespace sumcheck
