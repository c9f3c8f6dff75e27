// sumcheck: verifies the files of a distribution against its built-in
// manifest. The program's one entry; everything else is a library.

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <new>
#include <string>

#include "access_word.h"
#include "app/build_limits.h"
#include "app/machine.h"
#include "app/program_info.h"
#include "app/run_program.h"
#include "console/console.h"
#include "version.h"

namespace {

using namespace sumcheck;

// The last frame of every end. Should memory run out even for it, the
// report says so and the frame is drawn again; should that fail too, the
// platform still gives the terminal back as it goes.
void show_last_frame(Display& display, TextScreen& screen, Console& console) {
  try {
    // A resize or a resume since the last look draws everything again.
    console.hear_wake();
    display.update(screen, Moment::End);
    return;
  } catch (const std::bad_alloc&) {
  }
  try {
    console.report_fatal_error(7, 920);  // out of memory
  } catch (const ProgramEnd&) {
  }
  try {
    display.update(screen, Moment::End);
  } catch (const std::bad_alloc&) {
  }
}

// One start of the program; `start_error`, unless 0, is reported first.
int run(const std::string& command_line, ExitStatusRule status_rule, int start_error) {
  int status = 0;
  const StampLookup stamp = start_error == 0 ? stamp_of_this_program() : StampLookup{};
  Machine machine(spooler_limits_of_build());
  TextScreen screen(machine.screen_width());
  machine.attach(screen);
  Console console(screen, machine.display(), machine.keys());
  {
    ProgramContext context(console, machine.files(), machine.printer(), usable_cores());
    try {
      try {
        if (start_error != 0) console.report_fatal_error(start_error, 905);
        run_program(context, command_line, kAccessWord, stamp);
      } catch (const std::bad_alloc&) {
        console.report_fatal_error(7, 900);  // out of memory
      } catch (const std::exception&) {
        console.report_fatal_error(51, 910);  // internal error
      }
    } catch (const ProgramEnd& end) {
      // Every end comes here; the context's files close as it goes.
      status = exit_status(status_rule, context, end.kind);
    }
  }
  show_last_frame(machine.display(), screen, console);
  return exit_status_after_output(status_rule, status, machine.output_failure(), stderr);
}

}  // namespace

int main(int argc, char** argv) {
  const ExitStatusRule status_rule = exit_status_rule(std::getenv("SUMCHECK_EXIT_STATUS"));
  try {
    const std::string command_line = command_line_text(argc, argv);
    // --help and --version answer before any device or file is touched.
    if (const auto info = program_info(command_line, kVersion, platform_help())) {
      return write_program_info(*info, stdout, stderr);
    }
    return run(command_line, status_rule, 0);
  } catch (const std::bad_alloc&) {
    // Memory ran out before anything was shown, or while the devices were
    // set up; what they had taken of the terminal went back as the stack
    // unwound. A second start reports it.
    return run(std::string(), status_rule, 7);
  }
}
