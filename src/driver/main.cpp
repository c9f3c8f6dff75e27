// sumcheck: verifies the files of a distribution against its built-in
// manifest. The program's one entry; everything else is a library.

#include <unistd.h>

#include <csignal>
#include <exception>
#include <new>

#include "access_word.h"
#include "console/console.h"
#include "driver/start_up.h"
#include "platform/platform.h"
#include "platform/posix_files.h"
#include "platform/printer_device.h"

int main(int argc, char** argv) {
  using namespace sumcheck;
  // A reader that went away is a write error, never a silent death.
  std::signal(SIGPIPE, SIG_IGN);

  Platform platform(STDIN_FILENO, STDOUT_FILENO);
  TextScreen screen(platform.screen_width());
  platform.attach(screen);
  Console console(screen, platform.display(), platform.keys());
  PosixFileAccess files;
  DevicePrinterPort printer = DevicePrinterPort::from_environment();
  {
    ProgramContext context(console, files, printer);
    try {
      try {
        run_program(context, command_line_text(argc, argv), kAccessWord);
      } catch (const std::bad_alloc&) {
        console.report_fatal_error(7, 900);  // out of memory
      } catch (const std::exception&) {
        console.report_fatal_error(51, 910);  // internal error
      }
    } catch (const ProgramEnd&) {
      // Every end comes here; the context's files close as it goes.
    }
  }
  platform.display().update(screen, Moment::End);
  return 0;
}
