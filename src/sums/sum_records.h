// The records the sum engine shares with its callers.
#pragma once

#include "sums/file_digest.h"

namespace sumcheck {

enum class RunMode { Verification, Calculation };

// What was found for one manifest entry; every field 0 until examined.
struct FileResult {
  float presence = 0;  // +1 passed the presence test, -1 failed it, 0 not examined
  float length = 0;    // the file's size in bytes minus one
  float byte_sum = 0;
  float masked_sum = 0;
  float xor_sum = 0;
  FileDigest digest{};  // of every byte; all zero until examined
};

// What one call of the sum engine returns.
struct SumOutcome {
  float error_flag = 0;  // 0 summed, 1 presence test failed (the rest is meaningless)
  float length = 0;      // size minus one: -1 for an empty file
  double byte_sum = 0;
  double masked_sum = 0;
  double xor_sum = 0;
  FileDigest digest{};  // of every byte, the first one included
};

// Stores a successful outcome: sums rounded to single precision (to nearest,
// ties to even), the length and the digest as measured.
inline void store_outcome(const SumOutcome& outcome, FileResult& result) {
  result.byte_sum = static_cast<float>(outcome.byte_sum);
  result.masked_sum = static_cast<float>(outcome.masked_sum);
  result.xor_sum = static_cast<float>(outcome.xor_sum);
  result.length = outcome.length;
  result.digest = outcome.digest;
}

}  // namespace sumcheck
