// Start-up and mode selection, and the exit status.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "app/program_context.h"
#include "manifest/stamp.h"

namespace sumcheck {

// The command-line text: the arguments after the program name joined by
// single blanks, leading blanks removed; everything else kept byte for byte.
std::string command_line_text(int argc, const char* const* argv);

// The calculation mode exactly when the text equals the access word.
RunMode select_mode(std::string_view command_line, std::string_view access_word);

// Clears the screen, fills the manifest, selects the mode and runs it. Never
// returns: every path ends through end_program (ProgramEnd).
[[noreturn]] void run_program(ProgramContext& context, std::string_view command_line,
                              std::string_view access_word);

// The same for a program that may carry a stamped manifest (`stamp`, as
// stamp_of_this_program found it): a stamp's entries take the place of the
// built-in ones and its access word, if it holds one, that of the build's;
// a damaged stamp ends the program with the fatal error report, error
// kDamagedManifest, before any file is opened.
[[noreturn]] void run_program(ProgramContext& context, std::string_view command_line,
                              std::string_view access_word, const StampLookup& stamp);

// The fatal error number of a damaged stamped manifest ("Input past end of
// file": the program's own file does not hold what it should).
inline constexpr int kDamagedManifest = 62;

// The manifest stamped into the running program's file, if any. A program
// whose own file the system does not hand out is taken for one without.
StampLookup stamp_of_this_program();

// The names of the distribution the program checks: the stamp's, or the
// built-in manifest's (never the printer: print/printer_choice.h).
std::vector<std::string> distribution_names(const StampLookup& stamp);

// The calculation mode exactly when the text's digest equals the stamped one.
RunMode select_mode(std::string_view command_line, const StampedWord& word);

// The exit status is 0 on every end of the program, as batch files that run
// it expect; a script that asks with SUMCHECK_EXIT_STATUS=verdict learns the
// outcome instead.
enum class ExitStatusRule { AlwaysZero, Verdict };

// From the setting's value (null when unset): Verdict for the word
// "verdict" in any letter case, blanks before and after it allowed (cmd's
// `set SUMCHECK_EXIT_STATUS=verdict && ...` keeps one); AlwaysZero for
// anything else.
ExitStatusRule exit_status_rule(const char* setting);

inline constexpr int kExitPassed = 0;  // every entry judged and passed
inline constexpr int kExitFailed = 1;  // some entry failed, or not every entry was judged
inline constexpr int kExitFatal = 2;   // the fatal error report ended the program, or output was lost

// The status for an end of the given kind. Under Verdict the verification
// run has passed when its run verdict is "all passed", the calculation mode
// when every entry is marked Good; so the stop key, which ends that mode
// before the last entry is judged, gives kExitFailed.
int exit_status(ExitStatusRule rule, const ProgramContext& context, ProgramEnd::Kind end);
// The status for an end before the run had its context (memory ran out
// for it): no entry was judged.
int exit_status(ExitStatusRule rule, ProgramEnd::Kind end);

// The status once the last frame is out. Under Verdict, standard output
// that lost what was written to it (`output_failure` says why; empty when
// nothing was lost) makes any end kExitFatal, and the reason goes to
// `errors` as the tools that scripts run do it: a script must not take a
// verdict for rows it never got. Otherwise `status` stands.
int exit_status_after_output(ExitStatusRule rule, int status, const std::string& output_failure,
                             std::FILE* errors);

}  // namespace sumcheck
