// The calculation mode: every file measured and judged in turn, the sums
// table with its Good/Bad marks, the print question and the printed report.
#pragma once

#include <array>

#include "console/console.h"
#include "manifest/manifest.h"
#include "sums/sum_engine.h"
#include "verify/verify_entry.h"

namespace sumcheck {

// The pieces of the program context that the calculation mode works on.
struct CalculationParts {
  Console& console;
  SumEngine& engine;
  const Manifest& manifest;
  std::array<FileResult, kSlots>& results;
  std::array<float, kSlots>& marks;
  Verdicts& verdicts;
  int& entry_index;
};

// Never returns: ends through end_program or the fatal error report.
[[noreturn]] void run_calculation_mode(CalculationParts parts);

}  // namespace sumcheck
