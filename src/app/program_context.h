// All state of one run, from start to end. Every number starts at 0 and
// every string empty; nothing in it is freed before the program ends.
#pragma once

#include <vector>

#include "console/console.h"
#include "files/file_access.h"
#include "manifest/manifest.h"
#include "print/printer_port.h"
#include "sums/sum_engine.h"
#include "sums/sum_records.h"
#include "verify/console_sum_reporter.h"
#include "verify/verify_entry.h"

namespace sumcheck {

struct ProgramContext {
  // `cores`: those the process may run on, which the engine reads with.
  ProgramContext(Console& console_in, FileAccess& files, PrinterPort& printer_in, unsigned cores)
      : console(console_in),
        printer(printer_in),
        engine_reporter(console_in),
        engine(engine_reporter, files, BlockReader::workers_for(cores)) {}

  Console& console;
  PrinterPort& printer;
  Manifest manifest;
  // A slot per entry of the manifest and slot 0, and at least the built-in
  // manifest's 46 (run_program sizes them once the manifest is known).
  std::vector<FileResult> results = std::vector<FileResult>(kSlots);
  std::vector<float> marks = std::vector<float>(kSlots);  // Good/Bad per entry: +1, -1, 0 before
  RunMode mode = RunMode::Verification;
  Verdicts verdicts;
  ConsoleSumReporter engine_reporter;  // the engine's messages, keys and ends, on the console
  SumEngine engine;                    // holds the progress counter and file number 1
};

}  // namespace sumcheck
