// How long a print spooler may keep the program waiting, the same on every
// platform. Each is a deadline from the moment its wait began, whatever
// trickles in meanwhile, in the time the program runs: on POSIX the time it
// spends stopped (Ctrl-Z) does not count (print/ran_clock_posix.h).
#pragma once

#include <chrono>

namespace sumcheck {

struct SpoolerLimits {
  // For each answer of the spooler or the printer; a busy printer is tried
  // again within it.
  std::chrono::milliseconds answer{15'000};
  // For the finished report's job, watched for a fault this long; still
  // waiting its turn or printing then, it is the spooler's.
  std::chrono::milliseconds job{60'000};
  // Between two looks at the job.
  std::chrono::milliseconds look{100};
  // Between two tries of a busy printer.
  std::chrono::milliseconds retry{500};
};

}  // namespace sumcheck
