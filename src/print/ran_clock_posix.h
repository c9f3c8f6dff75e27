// The clock of the print spooler's deadlines on POSIX: the steady clock
// less the time the program has spent stopped (Ctrl-Z), so that a stop
// never makes an answer or a job late. The spooler's helper process reads
// the same clock: its deadlines wait while the program is stopped.
#pragma once

#include "print/spooler_printer.h"

namespace sumcheck {

SpoolerClock::time_point ran_now();

// The port's time on that clock, with real sleeps.
SpoolerTime& ran_time();

}  // namespace sumcheck
