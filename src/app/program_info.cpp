#include "app/program_info.h"

#include <cerrno>
#include <cstring>

namespace sumcheck {

namespace {

constexpr std::string_view kUsage =
    "Usage: sumcheck\n"
    "       sumcheck --help | --version\n"
    "\n"
    "Checks that the files of a software distribution arrived intact. For each\n"
    "of the 21 files of its built-in manifest, looked for in the current folder,\n"
    "it measures the length and three byte sums and judges them against the\n"
    "manifest; then it prints one line for every file that is missing, damaged\n"
    "or of the wrong length, a verdict, and waits for ENTER. Files are only read.\n"
    "\n"
    "Settings (environment):\n"
    "  SUMCHECK_EXIT_STATUS=verdict  exit status 0 when all files passed, 1 when\n"
    "                                some did not, 2 after a fatal error or when\n"
    "                                the output could not be written; without it\n"
    "                                the exit status is always 0\n"
    "  SUMCHECK_PRINTER              the printer of the maintainer's report\n";

}  // namespace

std::optional<std::string> program_info(std::string_view command_line, std::string_view version,
                                        std::string_view platform_help) {
  if (command_line == "--help") return std::string(kUsage) + std::string(platform_help);
  if (command_line == "--version") return "sumcheck " + std::string(version) + "\n";
  return std::nullopt;
}

int write_program_info(const std::string& text, std::FILE* out, std::FILE* errors) {
  errno = 0;
  const bool written = std::fwrite(text.data(), 1, text.size(), out) == text.size();
  if (std::fflush(out) == 0 && written) return 0;
  const int error = errno;
  std::fprintf(errors, "sumcheck: write error%s%s\n", error != 0 ? ": " : "",
               error != 0 ? std::strerror(error) : "");
  return 1;
}

}  // namespace sumcheck
