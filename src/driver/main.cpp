// sumcheck: verifies the files of a distribution against its built-in
// manifest. The program's one entry; everything else is a library.

#include <exception>
#include <new>

#include "access_word.h"
#include "console/console.h"
#include "driver/start_up.h"
#include "platform/platform.h"

namespace {

using namespace sumcheck;

// The last frame of every end. Should memory run out even for it, the
// report says so and the frame is drawn again; should that fail too, the
// platform still gives the terminal back as it goes.
void show_last_frame(Display& display, TextScreen& screen, Console& console) {
  try {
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
int run(int argc, char** argv, int start_error) {
  Platform platform;
  TextScreen screen(platform.screen_width());
  platform.attach(screen);
  Console console(screen, platform.display(), platform.keys());
  {
    ProgramContext context(console, platform.files(), platform.printer());
    try {
      try {
        if (start_error != 0) console.report_fatal_error(start_error, 905);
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
  show_last_frame(platform.display(), screen, console);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    return run(argc, argv, 0);
  } catch (const std::bad_alloc&) {
    // Memory ran out while the devices were set up, before anything was
    // shown; what they had taken of the terminal went back as the stack
    // unwound. A second start reports it.
    return run(argc, argv, 7);
  }
}
