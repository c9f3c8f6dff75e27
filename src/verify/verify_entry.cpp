#include "verify/verify_entry.h"

namespace sumcheck {

namespace {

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
    if (verdicts.check_outcome != kPass) {
      verdicts.run_verdict = kSomeFailed;
      if (!present) {
        failure_line(console, "File ", entry_index, entry.name, " does not exist! ");
      } else {
        failure_line(console, "File ", entry_index, entry.name, " did not pass check!");
      }
    }
  } else if (mode == static_cast<float>(CheckMode::PresenceOnly)) {
    verdicts.check_outcome = kPass;
    if (!present) {
      verdicts.check_outcome = kFail;
      verdicts.run_verdict = kSomeFailed;
      failure_line(console, "File ", entry_index, entry.name, "does not exist!");
    }
  } else if (mode == static_cast<float>(CheckMode::LengthTolerance)) {
    verdicts.check_outcome = kPass;
    if (length_out_of_band(found.length, entry.length)) verdicts.check_outcome = kFail;
    if (!present) verdicts.check_outcome = kFail;
    if (verdicts.check_outcome != kPass) {
      verdicts.run_verdict = kSomeFailed;
      if (!present) {
        failure_line(console, "File ", entry_index, entry.name, "does not exist!");
      } else {
        failure_line(console, "File", entry_index, entry.name, " is wrong length");
      }
    }
  }
  // NoCheck, and every value that selects no rule: nothing tested or printed.
}

}  // namespace sumcheck
