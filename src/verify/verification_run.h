// The verification run, the program's normal mode: the measuring pass, the
// verifying pass, the verdict and the closing prompt.
#pragma once

#include <span>

#include "console/console.h"
#include "manifest/manifest.h"
#include "sums/sum_engine.h"
#include "verify/verify_entry.h"

namespace sumcheck {

// The pieces of the program context that the verification run works on.
struct VerificationParts {
  Console& console;
  SumEngine& engine;
  const Manifest& manifest;
  std::span<FileResult> results;  // a slot per entry and slot 0
  Verdicts& verdicts;
};

// Never returns: ends through end_program or the fatal error report.
[[noreturn]] void run_verification(VerificationParts parts);

}  // namespace sumcheck
