/*
 * Measures each manifest entry, numbered from 1, then judges the stored results and closes with
 * the message the run verdict selects.
 */
#include "verify/verification_run.h"

namespace sumcheck {

void run_verification(VerificationParts p) {
  Console& console = p.console;
  console.clear_screen();
  console.put_item("This program will check your files to make sure they are OK");
  console.end_line();

  // Every file measured before any entry is judged.
  const float count = p.manifest.entry_count;
  for (int k = 1; static_cast<float>(k) <= count; ++k) {
    measure_entry(p.engine, k, p.manifest.entries[k].name, count, RunMode::Verification, p.results[k]);
  }

  // Must precede the loop: verify_entry only ever changes this to kSomeFailed.
  p.verdicts.run_verdict = kAllPassed;
  for (int k = 1; static_cast<float>(k) <= count; ++k) {
    verify_entry(k, p.manifest.entries[k], p.results[k], p.verdicts, console);
  }

  // Without failures this closes the last progress line; after a failure line it leaves an empty
  // row.
  console.end_line();
  if (p.verdicts.run_verdict == kAllPassed) {
    console.put_item("All files passed ");
  } else {
    console.put_item("Some files are missing, the wrong length or did not pass sumcheck");
  }
  console.end_line();
  console.end_line();
  console.ask_line("CHECK SUM PROGRAM COMPLETE HIT ENTER TO RETURN TO DOS OR WINDOWS");
  console.end_program();
}

}  // namespace sumcheck
