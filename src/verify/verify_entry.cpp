#include "verify/verify_entry.h"

#include <string_view>

namespace sumcheck {

namespace {

// The failure lines' texts, blanks and all: "File", the entry number, the
// name, then the tail.
constexpr std::string_view kFile = "File ";
constexpr std::string_view kFileNoBlank = "File";  // the wrong-length line only
constexpr std::string_view kMissingFull = " does not exist! ";
constexpr std::string_view kCheckFailed = " did not pass check!";
constexpr std::string_view kMissing = "does not exist!";  // rules 2 and 3
constexpr std::string_view kWrongLength = " is wrong length";

void failure_line(Console& console, std::string_view head, int entry_index, const std::string& name,
                  std::string_view tail) {
  console.put_item(head);
  console.put_number(static_cast<float>(entry_index));
  console.put_item(name);
  console.put_item(tail);
  console.end_line();
}

}  // namespace

bool length_out_of_band(float found, float expected) {
  // 0.8 as a double lies just above 0.8; the product keeps a 64-bit significand.
  const long double lower = static_cast<long double>(0.8) * static_cast<long double>(expected);
  const long double upper = 300.0L * static_cast<long double>(expected);
  return static_cast<long double>(found) > upper || static_cast<long double>(found) < lower;
}

void verify_entry(int entry_index, const ManifestEntry& entry, const FileResult& found, Verdicts& verdicts,
                  Console& console) {
  const bool present = found.presence == 1;
  const float mode = entry.check_mode;
  if (mode == static_cast<float>(CheckMode::Full)) {
    verdicts.check_outcome = kPass;
    if (found.byte_sum != entry.byte_sum) verdicts.check_outcome = kFail;
    if (found.masked_sum != entry.masked_sum) verdicts.check_outcome = kFail;
    if (found.xor_sum != entry.xor_sum) verdicts.check_outcome = kFail;
    if (found.length != entry.length) verdicts.check_outcome = kFail;
    if (!present) verdicts.check_outcome = kFail;
    // The digest sees a changed first byte and bytes that changed places.
    if (has_digest(entry.digest) && found.digest != entry.digest) verdicts.check_outcome = kFail;
    if (verdicts.check_outcome != kPass) {
      verdicts.run_verdict = kSomeFailed;
      if (!present) {
        failure_line(console, kFile, entry_index, entry.name, kMissingFull);
      } else {
        failure_line(console, kFile, entry_index, entry.name, kCheckFailed);
      }
    }
  } else if (mode == static_cast<float>(CheckMode::PresenceOnly)) {
    verdicts.check_outcome = kPass;
    if (!present) {
      verdicts.check_outcome = kFail;
      verdicts.run_verdict = kSomeFailed;
      failure_line(console, kFile, entry_index, entry.name, kMissing);
    }
  } else if (mode == static_cast<float>(CheckMode::LengthTolerance)) {
    verdicts.check_outcome = kPass;
    if (length_out_of_band(found.length, entry.length)) verdicts.check_outcome = kFail;
    if (!present) verdicts.check_outcome = kFail;
    if (verdicts.check_outcome != kPass) {
      verdicts.run_verdict = kSomeFailed;
      if (!present) {
        failure_line(console, kFile, entry_index, entry.name, kMissing);
      } else {
        failure_line(console, kFileNoBlank, entry_index, entry.name, kWrongLength);
      }
    }
  }
  // NoCheck, and every value that selects no rule: nothing tested or printed.
}

}  // namespace sumcheck
