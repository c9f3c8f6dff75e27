/*
 * Joins the program's arguments into one text, picks the run mode from it and hands control to
 * that mode for good. run_program fills the shared context in a fixed order: the manifest, then
 * the result and mark slots sized from it, then the mode, because the two modes work on those
 * fields. Once the run has ended, exit_status reads the mode, the marks and the run verdict left
 * in the same context. Under AlwaysZero none of that is looked at and the status stays 0.
 */
#include "app/run_program.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "calc/calculation_mode.h"
#include "files/file_access.h"
#include "manifest/word_digest.h"
#include "verify/verification_run.h"

namespace sumcheck {

// An empty argument still adds its joining blank, so "TOUCAN" followed by an empty argument gives
// "TOUCAN " with a blank at its end, which is no longer the access word.
std::string command_line_text(int argc, const char* const* argv) {
  std::string text;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) text.push_back(' ');
    text += argv[i];
  }
  // A text that is empty or all blanks has no first character to keep; npos must be caught here,
  // since substr would throw on it.
  const auto start = text.find_first_not_of(' ');
  return start == std::string::npos ? std::string() : text.substr(start);
}

RunMode select_mode(std::string_view command_line, std::string_view access_word) {
  return command_line == access_word ? RunMode::Calculation : RunMode::Verification;
}

// The text is put through the same salt and number of rounds that made the stamped digest, and the
// digests are compared, so the word itself need not be in the stamp.
RunMode select_mode(std::string_view command_line, const StampedWord& word) {
  // No word is empty, and the empty command line costs no rounds.
  if (command_line.empty()) return RunMode::Verification;
  return same_digest(access_word_digest(command_line, word.salt, word.iterations), word.digest)
             ? RunMode::Calculation
             : RunMode::Verification;
}

// Without a stamp the built-in manifest is filled into a local copy, so the names can be asked for
// before any ProgramContext exists.
std::vector<std::string> distribution_names(const StampLookup& stamp) {
  if (stamp.kind == StampLookup::Kind::Stamped) return entry_names(stamp.contents.manifest);
  Manifest manifest;
  initialise_manifest(manifest);
  return entry_names(manifest);
}

StampLookup stamp_of_this_program() {
#ifdef _WIN32
  constexpr TargetPlatform kPlatform = TargetPlatform::Windows;
#else
  constexpr TargetPlatform kPlatform = TargetPlatform::Posix;
#endif
  FileError error = FileError::None;
  const std::unique_ptr<OpenFile> self = open_own_program(error);
  if (!self) return {};
  // The headers' small reads come from one read of the part that holds them.
  std::vector<std::uint8_t> window;
  std::uint64_t window_at = 0;
  // Serves reads of up to 64 KiB from the window and refills it, starting at the wanted offset,
  // when the range is not wholly inside. A first read of 20 bytes at 100 loads up to 65636; 10
  // bytes at 65630 would end at 65640, so the window is loaded again from 65630.
  const ReadAt read = [&](std::uint64_t offset, std::span<std::uint8_t> out) {
    constexpr std::size_t kWindow = 64 * 1024;
    if (out.size() <= kWindow && (offset < window_at || offset + out.size() > window_at + window.size())) {
      window.resize(kWindow);
      const OpenFile::ReadResult r =
          self->read_at(static_cast<std::int64_t>(offset), std::as_writable_bytes(std::span(window)));
      if (r.error != FileError::None) return false;
      // Near the end of the file fewer bytes arrive. The window is cut to that count so that the
      // range test below cannot take filler bytes for file content.
      window.resize(r.count);
      window_at = offset;
    }
    if (offset >= window_at && offset + out.size() <= window_at + window.size()) {
      std::copy_n(window.begin() + static_cast<std::ptrdiff_t>(offset - window_at), out.size(), out.begin());
      return true;
    }
    // Reads larger than the window come here, and so do those that reach past the end of the file.
    // A short count is a failure: the caller gets the whole range or false.
    const OpenFile::ReadResult r =
        self->read_at(static_cast<std::int64_t>(offset), std::as_writable_bytes(out));
    return r.error == FileError::None && r.count == out.size();
  };
  return find_stamp(read, static_cast<std::uint64_t>(self->size()), kPlatform);
}

void run_program(ProgramContext& context, std::string_view command_line, std::string_view access_word) {
  run_program(context, command_line, access_word, StampLookup{});
}

void run_program(ProgramContext& context, std::string_view command_line, std::string_view access_word,
                 const StampLookup& stamp) {
  context.console.clear_screen();
  constexpr int kStampLocation = 930;
  if (stamp.kind == StampLookup::Kind::Damaged)
    context.console.report_fatal_error(kDamagedManifest, kStampLocation);
  if (stamp.kind == StampLookup::Kind::Stamped) {
    context.manifest = stamp.contents.manifest;
  } else {
    initialise_manifest(context.manifest);
  }
  // Sized from the manifest just filled, so this must follow it. Entries count from 1, and their
  // numbers index these vectors directly. A mark of 0 means not judged yet, which all_passed does
  // not take for Good.
  context.results.assign(context.manifest.entries.size(), FileResult{});
  context.marks.assign(context.manifest.entries.size(), 0.0f);
  context.engine.expect_entries(entry_names(context.manifest));
  // A stamped word replaces the build's word altogether: with one present, access_word no longer
  // selects the calculation mode.
  context.mode = stamp.kind == StampLookup::Kind::Stamped && stamp.contents.word
                     ? select_mode(command_line, *stamp.contents.word)
                     : select_mode(command_line, access_word);
  // Needs no else: run_calculation_mode does not return.
  if (context.mode == RunMode::Calculation) {
    run_calculation_mode({context.console, context.engine, context.printer, context.manifest, context.results,
                          context.marks, context.verdicts});
  }
  run_verification({context.console, context.engine, context.manifest, context.results, context.verdicts});
}

ExitStatusRule exit_status_rule(const char* setting) {
  if (setting == nullptr) return ExitStatusRule::AlwaysZero;
  std::string_view value(setting);
  // Blanks are every white-space byte: a value written by a script or an
  // editor may end in CR LF, or be indented with a tab.
  constexpr std::string_view kBlanks = " \t\n\v\f\r";
  const auto first = value.find_first_not_of(kBlanks);
  if (first == std::string_view::npos) return ExitStatusRule::AlwaysZero;
  // Cuts the blanks at both ends only. For a tab, "Verdict" and CR LF, first is 1 and the last
  // letter stands at 7, so 7 characters are kept.
  value = value.substr(first, value.find_last_not_of(kBlanks) - first + 1);
  constexpr std::string_view kWord = "verdict";
  if (value.size() != kWord.size()) return ExitStatusRule::AlwaysZero;
  for (std::size_t i = 0; i < kWord.size(); ++i) {
    // Only A to Z are folded, by hand, so the locale has no say in the comparison.
    const char c = value[i] >= 'A' && value[i] <= 'Z' ? static_cast<char>(value[i] - 'A' + 'a') : value[i];
    if (c != kWord[i]) return ExitStatusRule::AlwaysZero;
  }
  return ExitStatusRule::Verdict;
}

namespace {

// Each mode leaves its outcome in a different place: the verification run in one verdict, the
// calculation mode in a mark per entry.
bool all_passed(const ProgramContext& context) {
  if (context.mode == RunMode::Verification) return context.verdicts.run_verdict == kAllPassed;
  const float count = context.manifest.entry_count;
  for (int k = 1; static_cast<float>(k) <= count; ++k) {
    if (context.marks[k] != kGood) return false;
  }
  // A manifest without entries has nothing that passed, so it does not count as a pass.
  return count > 0;
}

}  // namespace

int exit_status(ExitStatusRule rule, const ProgramContext& context, ProgramEnd::Kind end) {
  if (rule == ExitStatusRule::AlwaysZero) return 0;
  // Comes before the marks are looked at: a printer failure after every row was Good is still a
  // fatal end.
  if (end == ProgramEnd::Kind::Error) return kExitFatal;
  return all_passed(context) ? kExitPassed : kExitFailed;
}

int exit_status(ExitStatusRule rule, ProgramEnd::Kind end) {
  if (rule == ExitStatusRule::AlwaysZero) return 0;
  return end == ProgramEnd::Kind::Error ? kExitFatal : kExitFailed;
}

int exit_status_after_output(ExitStatusRule rule, int status, const std::string& output_failure,
                             std::FILE* errors) {
  if (rule == ExitStatusRule::AlwaysZero || output_failure.empty()) return status;
  std::fprintf(errors, "sumcheck: write error: %s\n", output_failure.c_str());
  std::fflush(errors);
  return kExitFatal;
}

}  // namespace sumcheck
