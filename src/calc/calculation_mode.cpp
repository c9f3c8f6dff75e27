/*
 * Measures and judges each entry, shows the sums as a table and prints them if asked. The first
 * pass fills the results and marks that the table and the report later read, so it must be
 * complete before either. Control does not come back: it ends in close_mode, in end_program when
 * the input runs out, or in a fatal error report.
 */
#include "calc/calculation_mode.h"

namespace sumcheck {

namespace {

constexpr int kRowsPerPage = 15;  // the pause comes before every 15th row

[[noreturn]] void close_mode(Console& console) {
  console.put_item("Were all done!!!");
  console.end_line();
  console.end_program();
}

}  // namespace

const char* mark_text(float mark) {
  return mark == kGood ? "Good" : "Bad";
}

// Screen and printer both get their rows from here through OutputDevice, which keeps a printed row
// the same as the one in the table.
void write_sums_row(OutputDevice& out, int entry, const ManifestEntry& e, const FileResult& r, float mark) {
  out.put_number(static_cast<float>(entry));
  out.put_item(e.name);
  out.put_number(r.byte_sum);
  out.put_number(r.masked_sum);
  out.put_number(r.xor_sum);
  out.put_number(r.length);
  out.put_item(mark_text(mark));
  out.end_line();
}

void run_calculation_mode(CalculationParts p) {
  Console& console = p.console;
  const float count = p.manifest.entry_count;

  // The computing pass: each entry measured and judged in turn, so its
  // failure line stands among the engine's output.
  for (int i = 1; static_cast<float>(i) <= count; ++i) {
    measure_entry(p.engine, i, p.manifest.entries[i].name, count, RunMode::Calculation, p.results[i]);
    verify_entry(i, p.manifest.entries[i], p.results[i], p.verdicts, console);
    // check_outcome belongs to the entry just verified, and the next verify_entry works on the
    // same Verdicts, so the mark is taken now.
    p.marks[i] = p.verdicts.check_outcome == kPass ? kGood : kBad;
  }
  console.put_item("ALL DONE CALCULATING");
  console.end_line();
  console.ask_line("HIT ENTER TO DISPLAY SUMCHECKS");

  for (int j = 1; static_cast<float>(j) <= count; ++j) {
    // With 21 entries this asks once, after row 14; a 30th row would bring a second pause.
    if (j % kRowsPerPage == 0) console.ask_line("Hit enter to continue ");
    write_sums_row(console, j, p.manifest.entries[j], p.results[j], p.marks[j]);
  }
  console.put_item("DONE!");
  console.end_line();

  const std::string answer = console.ask_line("Want to print these out y/n");
  if (answer == "y" || answer == "Y") print_sums_report(p);
  close_mode(console);
}

void print_sums_report(CalculationParts p) {
  Console& console = p.console;
  std::string selection;
  for (;;) {
    selection = console.ask_line("Want all  or just the failed   A or F  ");
    if (selection == "A" || selection == "a" || selection == "F" || selection == "f") break;
    // With the input ended the question would be asked for ever.
    if (console.input_ended()) console.end_program();
  }
  const bool all = selection == "A" || selection == "a";

  LinePrinter printer(p.printer, console);
  for (int j = 1; static_cast<float>(j) <= p.manifest.entry_count; ++j) {
    if (all || p.marks[j] != kGood) {  // every mark but Good reads "Bad"
      write_sums_row(printer, j, p.manifest.entries[j], p.results[j], p.marks[j]);
    }
  }
  // A print job can still fail here after every row was sent, so this must come before the closing
  // message.
  printer.finish();
  close_mode(console);
}

}  // namespace sumcheck
