#include "print/ran_clock_posix.h"

#include <thread>

#include "os/terminal_session_posix.h"

namespace sumcheck {

namespace {

class RanTime : public SpoolerTime {
 public:
  SpoolerClock::time_point now() override { return ran_now(); }
  // A stop meanwhile only makes the sleep longer, as it should.
  void sleep_until(SpoolerClock::time_point t) override { std::this_thread::sleep_for(t - ran_now()); }
};

}  // namespace

SpoolerClock::time_point ran_now() {
  return SpoolerClock::now() -
         std::chrono::duration_cast<SpoolerClock::duration>(terminal_session::time_stopped());
}

SpoolerTime& ran_time() {
  static RanTime time;
  return time;
}

}  // namespace sumcheck
