#include "print/spooler_printer.h"

#include <algorithm>
#include <thread>

namespace sumcheck {

namespace {

// While the port pauses, the program hears a wake at least this often.
constexpr std::chrono::milliseconds kPauseSlice{25};

class MachineTime : public SpoolerTime {
 public:
  SpoolerClock::time_point now() override { return SpoolerClock::now(); }
  void sleep_until(SpoolerClock::time_point t) override { std::this_thread::sleep_until(t); }
};

}  // namespace

SpoolerTime& SpoolerTime::machine() {
  static MachineTime time;
  return time;
}

SpoolerPrinterPort::SpoolerPrinterPort(std::unique_ptr<Spooler> spooler, SpoolerLimits limits,
                                       std::unique_ptr<PrinterPort> otherwise, Meanwhile meanwhile,
                                       SpoolerTime& time)
    : spooler_(std::move(spooler)),
      limits_(limits),
      otherwise_(std::move(otherwise)),
      meanwhile_(std::move(meanwhile)),
      time_(time) {}

SpoolerPrinterPort::~SpoolerPrinterPort() {
  // No one is left to hear a wake; a report cut short leaves no half a job
  // behind.
  meanwhile_ = nullptr;
  if (!ended_) cancel_job();
}

SpoolerWait SpoolerPrinterPort::answer_wait() {
  return {time_.now() + limits_.answer, meanwhile_};
}

void SpoolerPrinterPort::pause_until(SpoolerClock::time_point t) {
  for (auto now = time_.now(); now < t; now = time_.now()) {
    if (meanwhile_) meanwhile_();
    time_.sleep_until(std::min(t, now + kPauseSlice));
  }
}

PrinterStatus SpoolerPrinterPort::send(unsigned char byte) {
  if (to_otherwise_) return otherwise_->send(byte);
  if (ended_) return end_status_;
  if (!started_) {
    started_ = true;
    const PrinterStatus started = start();
    if (to_otherwise_) return otherwise_->send(byte);
    if (failed(started)) return end(started);
  }
  const PrinterStatus written = spooler_->write(byte, answer_wait());
  return failed(written) ? end(written) : written;
}

PrinterStatus SpoolerPrinterPort::start() {
  const Spooler::Printer printer = spooler_->find_printer(answer_wait());
  if (!printer.there) {
    if (otherwise_ == nullptr) return kTimedOut;  // no printer of that name
    to_otherwise_ = true;
    return {};
  }
  if (failed(printer.status)) return printer.status;
  if (const PrinterStatus created = create_job(); failed(created)) return created;
  return spooler_->start_document(answer_wait());
}

PrinterStatus SpoolerPrinterPort::create_job() {
  // A printer busy with another job is asked again, every try inside the
  // same deadline.
  const SpoolerWait wait = answer_wait();
  for (;;) {
    const Spooler::Job job = spooler_->create_job(wait);
    if (!job.busy) {
      job_created_ = !failed(job.status);
      return job.status;
    }
    if (time_.now() + limits_.retry >= wait.until) return or_else(job.status, kTimedOut);
    pause_until(time_.now() + limits_.retry);
  }
}

PrinterStatus SpoolerPrinterPort::finish() {
  if (to_otherwise_) return otherwise_->finish();
  if (ended_) return end_status_;
  if (!started_) return {};  // nothing was sent: there is no job
  if (const PrinterStatus ended = spooler_->end_document(answer_wait()); failed(ended)) return end(ended);
  document_complete_ = true;
  return end(watch_job());
}

PrinterStatus SpoolerPrinterPort::watch_job() {
  const auto limit = time_.now() + limits_.job;
  for (;;) {
    const bool out_of_time = time_.now() >= limit;
    const Spooler::Look look = spooler_->look_at_job(answer_wait());
    if (failed(look.failure)) return look.failure;
    if (const std::optional<PrinterStatus> verdict = judge_job(look.job, out_of_time)) {
      job_over_ = job_over(look.job.job);
      return *verdict;
    }
    pause_until(std::min(limit, time_.now() + limits_.look));
  }
}

PrinterStatus SpoolerPrinterPort::end(PrinterStatus status) {
  ended_ = true;
  end_status_ = status;
  // A complete report in a queue that tells of no fault is the spooler's;
  // anything else the program gives up.
  if (failed(status) || !document_complete_) cancel_job();
  return status;
}

void SpoolerPrinterPort::cancel_job() {
  if (!job_created_ || job_over_) return;
  job_over_ = true;
  spooler_->cancel_job(answer_wait(), false);
}

}  // namespace sumcheck
