#include "print/spooler_rules.h"

namespace sumcheck {

std::optional<PrinterStatus> judge_job(const JobLook& look, bool out_of_time) {
  switch (look.job) {
    // A queue may call a job completed that its printer failed: a fault the
    // printer told meanwhile, even as a remark, is never turned into a
    // success.
    case JobState::Completed:
    case JobState::Gone: return look.since_job;
    // Once the job has failed, what the printer tells says why.
    case JobState::Cancelled:
    case JobState::Aborted: return or_else(look.told, kIoError);
    default: break;
  }
  if (look.printer_stopped || look.job == JobState::Stopped) return or_else(look.told, kTimedOut);
  if (failed(look.fault)) return look.fault;
  if (!out_of_time) return std::nullopt;
  if (look.job == JobState::Pending || look.job == JobState::Processing) return PrinterStatus{};
  return or_else(look.told, kTimedOut);
}

}  // namespace sumcheck
