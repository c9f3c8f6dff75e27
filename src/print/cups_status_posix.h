// What the print spooler's IPP answers mean in the port's terms
// (print/spooler_rules.h), and which names it can take as a queue's:
// pure rules, no call of libcups.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "print/spooler_rules.h"

namespace sumcheck {

// A printer's state reasons as a status: media empty or needed is out of
// paper; a jam, or any reason of the "-error" kind, an I/O error. A reason
// of the "-report" kind is only a remark, counted when `remarks` is set.
PrinterStatus status_from_reasons(const std::vector<std::string>& reasons, bool remarks);

// The status for an IPP status code that refused a request: a document or
// device the printer cannot print is an I/O error; a printer that is not
// there, cannot be reached, is busy or refuses jobs, a time-out.
PrinterStatus status_from_ipp_status(int ipp_status);

// An IPP job-state (3 pending, 4 held, 5 processing, 6 stopped, 7
// canceled, 8 aborted, 9 completed); any other, a job that waits.
JobState job_state_from_ipp(int job_state);

// One look at a job: its job-state, its printer's printer-state (5
// stopped), the reasons the printer and the job give now, and those the
// printer gave before the job, which a queue keeps until a later job
// clears them: only a new reason is a fault of this job's.
JobLook look_from_ipp(int job_state, int printer_state, const std::vector<std::string>& reasons,
                      const std::vector<std::string>& before);

// The printer URI of the print server's queue `name`
// (ipp://localhost/printers/...), its characters beyond the URI's own
// percent-encoded; empty when no queue can have that name (the server's
// rule: 1 to 127 bytes, no blank or control character, none of / \ ? ' " #).
std::string queue_uri(std::string_view name);

}  // namespace sumcheck
