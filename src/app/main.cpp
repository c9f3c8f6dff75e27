// sumcheck: verifies the files of a distribution against its built-in
// manifest. The program's one entry; everything else is a library.

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <new>
#include <optional>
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

// Memory held back for the report that memory ran out. With too little of
// it the C++ library may have had none for its own emergency store at
// start-up, and then cannot even make the exception that says so; so when
// an allocation fails, this is given back first and the exception made in
// its place. Taken again before a second start.
constexpr std::size_t kReserve = std::size_t{64} << 10;
void* reserve = nullptr;

bool take_reserve() {
  if (reserve == nullptr) reserve = std::malloc(kReserve);
  return reserve != nullptr;
}

[[noreturn]] void give_back_reserve_and_fail() {
  std::free(reserve);
  reserve = nullptr;
  throw std::bad_alloc();
}

// The report of the second start, when even that start finds no memory for
// its devices, or when there is none for the reserve: its rows as the
// stream display writes them.
int report_out_of_memory_plainly(ExitStatusRule status_rule) {
  std::fputs("\nError 7  at pgm-ctr: 905 \n", stdout);
  std::fflush(stdout);
  return exit_status(status_rule, ProgramEnd::Kind::Error);
}

// The last frame of every end. Should memory run out even for it, the
// report says so and the frame is drawn again; should that fail too, the
// platform still gives the terminal back as it goes.
void show_last_frame(Display& display, TextScreen& screen, Console& console) {
  try {
    // A resize or a resume since the last look draws everything again.
    console.look_for_wake();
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
  Machine machine;
  TextScreen screen(machine.screen_width());
  machine.attach(screen);
  Console console(screen, machine.display(), machine.keys());
  // The printer calls the console only while a report is sent; it outlives
  // the console, and its end (a job cut short cancelled) calls no one. The
  // files of the distribution checked are never the printer.
  machine.attach_printer(
      spooler_limits_of_build(), [&console] { console.while_waiting(); }, distribution_names(stamp));
  std::optional<ProgramContext> context;
  try {
    try {
      if (start_error != 0) console.report_fatal_error(start_error, 905);
      context.emplace(console, machine.files(), machine.printer(), usable_cores());
      run_program(*context, command_line, kAccessWord, stamp);
    } catch (const std::bad_alloc&) {
      console.report_fatal_error(7, 900);  // out of memory
    } catch (const std::exception&) {
      console.report_fatal_error(51, 910);  // internal error
    }
  } catch (const ProgramEnd& end) {
    // Every end comes here.
    status = context ? exit_status(status_rule, *context, end.kind) : exit_status(status_rule, end.kind);
  }
  context.reset();  // its files close before the last frame
  show_last_frame(machine.display(), screen, console);
  return exit_status_after_output(status_rule, status, machine.output_failure(), stderr);
}

}  // namespace

int main(int argc, char** argv) {
  const ExitStatusRule status_rule = exit_status_rule(std::getenv("SUMCHECK_EXIT_STATUS"));
  std::set_new_handler(give_back_reserve_and_fail);
  try {
    if (!take_reserve()) return report_out_of_memory_plainly(status_rule);
    const std::string command_line = command_line_text(argc, argv);
    // --help and --version answer before any device or file is touched.
    if (const auto info = program_info(command_line, kVersion, platform_help(), platform_help_option())) {
      return write_program_info(*info, stdout, stderr);
    }
    return run(command_line, status_rule, 0);
  } catch (const std::bad_alloc&) {
    // Memory ran out before anything was shown, or while the devices were
    // set up; what they had taken of the terminal went back as the stack
    // unwound. A second start reports it, and with no memory even for its
    // devices the report is written as it stands.
    try {
      take_reserve();
      return run(std::string(), status_rule, 7);
    } catch (const std::bad_alloc&) {
      return report_out_of_memory_plainly(status_rule);
    }
  }
}
