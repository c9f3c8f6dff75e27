// Built only with the tests, into sumcheck-short-limits.
#include "app/build_limits.h"

namespace sumcheck {

SpoolerLimits spooler_limits_of_build() {
  using std::chrono::milliseconds;
  SpoolerLimits limits;
  limits.answer = milliseconds(3'000);
  limits.job = milliseconds(5'000);
  return limits;
}

}  // namespace sumcheck
