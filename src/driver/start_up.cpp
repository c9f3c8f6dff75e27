/*
 * Joins the arguments into one text, selects the mode by comparing it with the access word, and
 * runs it. Verification makes two passes over the manifest: the first measures the entries into
 * the results, the second judges those results. The closing message then depends on the run
 * verdict.
 */
#include "driver/start_up.h"

#include "calc/calculation_mode.h"

namespace sumcheck {

std::string command_line_text(int argc, const char* const* argv) {
  std::string text;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) text.push_back(' ');
    text += argv[i];
  }
  const auto start = text.find_first_not_of(' ');
  // No arguments, or only blanks, give an empty text; substr at npos would throw.
  return start == std::string::npos ? std::string() : text.substr(start);
}

RunMode select_mode(std::string_view command_line, std::string_view access_word) {
  // The whole text must match, so case, inner blanks and trailing blanks count.
  return command_line == access_word ? RunMode::Calculation : RunMode::Verification;
}

void run_program(ProgramContext& context, std::string_view command_line, std::string_view access_word) {
  context.console.clear_screen();
  initialise_manifest(context.manifest);
  context.mode = select_mode(command_line, access_word);
  if (context.mode == RunMode::Calculation) {
    run_calculation_mode({context.console, context.engine, context.printer, context.manifest, context.results,
                          context.marks, context.verdicts, context.entry_index});
  }
  run_verification(context);
}

void run_verification(ProgramContext& context) {
  Console& console = context.console;
  console.clear_screen();
  console.put_item("This program will check your files to make sure they are OK");
  console.end_line();

  const float count = context.manifest.entry_count;
  // Entries are numbered from 1: a count of 3 measures entries 1, 2 and 3.
  for (context.entry_index = 1; static_cast<float>(context.entry_index) <= count; ++context.entry_index) {
    const int k = context.entry_index;
    measure_entry(context.engine, k, context.manifest.entries[k].name, count, context.mode,
                  context.results[k]);
  }

  // Set before the judging pass, because the closing message tests it afterwards.
  context.verdicts.run_verdict = kAllPassed;
  for (context.entry_index = 1; static_cast<float>(context.entry_index) <= count; ++context.entry_index) {
    const int k = context.entry_index;
    verify_entry(k, context.manifest.entries[k], context.results[k], context.verdicts, console);
  }

  console.end_line();
  if (context.verdicts.run_verdict == kAllPassed) {
    console.put_item("All files passed ");
  } else {
    console.put_item("Some files are missing, the wrong length or did not pass sumcheck");
  }
  console.end_line();
  console.end_line();
  // The answer is dropped; the question only holds the screen until Enter or the end of input.
  console.ask_line("CHECK SUM PROGRAM COMPLETE HIT ENTER TO RETURN TO DOS OR WINDOWS");
  console.end_program();
}

}  // namespace sumcheck
