/*
 * Gives this build the limits that SpoolerLimits starts with, unchanged.
 */
#include "app/build_limits.h"

namespace sumcheck {

SpoolerLimits spooler_limits_of_build() {
  return {};
}

}  // namespace sumcheck
