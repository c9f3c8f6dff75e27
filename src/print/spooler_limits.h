// How long a print spooler may keep the program waiting, the same on every
// platform. Each is a wall-clock deadline from the moment its wait began,
// whatever trickles in meanwhile.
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
