// The calculation mode: every file measured and judged in turn, the sums
// table with its Good/Bad marks, the print question and the printed report.
#pragma once

#include <span>

#include "console/console.h"
#include "console/output_device.h"
#include "manifest/manifest.h"
#include "print/line_printer.h"
#include "print/printer_port.h"
#include "sums/sum_engine.h"
#include "verify/verify_entry.h"

namespace sumcheck {

inline constexpr float kGood = 1;
inline constexpr float kBad = -1;

// The pieces of the program context that the calculation mode works on.
struct CalculationParts {
  Console& console;
  SumEngine& engine;
  PrinterPort& printer;
  const Manifest& manifest;
  std::span<FileResult> results;  // a slot per entry and slot 0
  std::span<float> marks;
  Verdicts& verdicts;
};

// "Good" for a mark of +1, "Bad" for any other value.
const char* mark_text(float mark);

// One sums row: entry number, name, the three sums, the length, the mark.
void write_sums_row(OutputDevice& out, int entry, const ManifestEntry& e, const FileResult& r, float mark);

// Never returns: ends through end_program or the fatal error report.
[[noreturn]] void run_calculation_mode(CalculationParts parts);

// The printed sums report, from the selection prompt to the closing message.
[[noreturn]] void print_sums_report(CalculationParts parts);

}  // namespace sumcheck
