// How long a print spooler may keep this build of the program waiting:
// the shipped limits (shipped_limits.cpp), or the short ones of the build
// that the end-to-end tests run (short_limits.cpp), so that no test waits
// out the shipped ones. Each program links one of the two.
#pragma once

#include "print/spooler_limits.h"

namespace sumcheck {

SpoolerLimits spooler_limits_of_build();

}  // namespace sumcheck
