// sumcheck: verifies the files of a distribution against its built-in
// manifest. The program's one entry; everything else is a library.

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <new>
#include <string>

#include "access_word.h"
#include "console/console.h"
#include "driver/program_info.h"
#include "driver/start_up.h"
#include "platform/platform.h"
#include "version.h"

int main(int argc, char** argv) {
  using namespace sumcheck;
  const std::string command_line = command_line_text(argc, argv);
  // --help and --version answer before any device or file is touched.
  if (const auto info = program_info(command_line, kVersion))
    return write_program_info(*info, stdout, stderr);
  const ExitStatusRule status_rule = exit_status_rule(std::getenv("SUMCHECK_EXIT_STATUS"));
  int status = 0;
  Platform platform;
  TextScreen screen(platform.screen_width());
  platform.attach(screen);
  Console console(screen, platform.display(), platform.keys());
  {
    ProgramContext context(console, platform.files(), platform.printer());
    try {
      try {
        run_program(context, command_line, kAccessWord);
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
  platform.display().update(screen, Moment::End);
  return status;
}
