/*
 * Answers a command line that asks only for the usage or the version, then writes that answer out.
 * An empty optional tells main to go on and run the check; otherwise main returns the writer's
 * result as the exit status.
 */
#include "app/program_info.h"

#include <cerrno>
#include <cstring>

namespace sumcheck {

namespace {

// The 21 is fixed text and does not follow a change to the built-in manifest.
constexpr std::string_view kUsage =
    "Usage: sumcheck\n"
    "       sumcheck --help | --version\n"
    "\n"
    "Checks that the files of a software distribution arrived intact. For each\n"
    "of the 21 files of its built-in manifest, looked for in the current folder,\n"
    "it measures the length, three byte sums and a digest of all its bytes and\n"
    "judges them against the manifest; then it prints one line for every file\n"
    "that is missing, damaged or of the wrong length, a verdict, and waits for\n"
    "ENTER. Files are only read.\n"
    "\n"
    "Settings (environment):\n"
    "  SUMCHECK_EXIT_STATUS=verdict  exit status 0 when all files passed, 1 when\n"
    "                                some did not, 2 after a fatal error or when\n"
    "                                the output could not be written; without it\n"
    "                                the exit status is always 0\n"
    "  SUMCHECK_PRINTER              the printer of the maintainer's report\n";

}  // namespace

std::optional<std::string> program_info(std::string_view command_line, std::string_view version,
                                        std::string_view platform_help, std::string_view help_option) {
  // The whole line must match, so "--help x" is no request for help. Without the empty test, a
  // bare start would match an empty help_option and print the usage.
  if (command_line == "--help" || (!help_option.empty() && command_line == help_option))
    return std::string(kUsage) + std::string(platform_help);
  if (command_line == "--version") return "sumcheck " + std::string(version) + "\n";
  return std::nullopt;
}

int write_program_info(const std::string& text, std::FILE* out, std::FILE* errors) {
  // Cleared because successful calls may leave an old value, which would be reported as the cause.
  errno = 0;
  const bool written = std::fwrite(text.data(), 1, text.size(), out) == text.size();
  // Text that fwrite accepted may still sit in the buffer, so a full disk may show only at the
  // flush.
  if (std::fflush(out) == 0 && written) return 0;
  const int error = errno;
  std::fprintf(errors, "sumcheck: write error%s%s\n", error != 0 ? ": " : "",
               error != 0 ? std::strerror(error) : "");
  return 1;
}

}  // namespace sumcheck
