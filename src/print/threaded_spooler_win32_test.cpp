#include "print/threaded_spooler_win32.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "os/console_session_win32.h"

namespace sumcheck {
namespace {

using namespace std::chrono_literals;

// What the spooler was asked, and the gate that holds the call it is stuck
// in; it outlives a worker the program left to its call.
struct Calls {
  std::mutex lock;
  std::condition_variable changed;
  std::vector<std::string> asked;
  bool gate_open = false;

  void note(const std::string& what) {
    const std::lock_guard<std::mutex> hold(lock);
    asked.push_back(what);
    changed.notify_all();
  }
  void open_gate() {
    const std::lock_guard<std::mutex> hold(lock);
    gate_open = true;
    changed.notify_all();
  }
  void wait_at_gate() {
    std::unique_lock<std::mutex> hold(lock);
    changed.wait(hold, [&] { return gate_open; });
  }
  std::vector<std::string> seen() {
    const std::lock_guard<std::mutex> hold(lock);
    return asked;
  }
  // True once `what` has been asked, within a generous wait.
  bool heard(const std::string& what) {
    std::unique_lock<std::mutex> hold(lock);
    return changed.wait_for(hold, 10s,
                            [&] { return std::find(asked.begin(), asked.end(), what) != asked.end(); });
  }
};

// A spooler that answers at once, but for one call, which it does not
// return from until the gate opens: a port that never takes the data.
class StuckSpooler : public Spooler {
 public:
  StuckSpooler(std::shared_ptr<Calls> calls, std::string stuck_in)
      : calls_(std::move(calls)), stuck_in_(std::move(stuck_in)) {}
  ~StuckSpooler() override { calls_->note("gone"); }
  Printer find_printer(const SpoolerWait&) override {
    ask("find");
    return {true, {}};
  }
  Job create_job(const SpoolerWait&) override {
    ask("create");
    return {};
  }
  PrinterStatus start_document(const SpoolerWait&) override {
    ask("start");
    return {};
  }
  PrinterStatus write(unsigned char byte, const SpoolerWait&) override {
    ask(std::string("write ") + static_cast<char>(byte));
    return {};
  }
  PrinterStatus end_document(const SpoolerWait&) override {
    ask("end");
    return {};
  }
  Look look_at_job(const SpoolerWait&) override {
    ask("look");
    JobLook printed;
    printed.job = JobState::Completed;
    return {{}, printed};
  }
  void cancel_job(const SpoolerWait&, bool insist) override { ask(insist ? "cancel, insisting" : "cancel"); }

 private:
  void ask(const std::string& what) {
    calls_->note(what);
    if (what == stuck_in_) calls_->wait_at_gate();
  }
  std::shared_ptr<Calls> calls_;
  std::string stuck_in_;
};

constexpr std::chrono::milliseconds kAnswer{300};

SpoolerLimits short_limits() {
  SpoolerLimits limits;
  limits.answer = kAnswer;
  limits.job = 1s;
  limits.look = 10ms;
  limits.retry = 10ms;
  return limits;
}

// The port over a spooler on its worker, as the program makes it; the
// cancels without the worker noted as "cancelled elsewhere".
struct Rig {
  explicit Rig(const std::string& stuck_in) {
    auto spooler = std::make_unique<ThreadedSpooler>(
        std::make_unique<StuckSpooler>(calls, stuck_in), [c = calls] { c->note("cancelled elsewhere"); },
        kAnswer);
    threaded = spooler.get();
    port = std::make_unique<SpoolerPrinterPort>(std::move(spooler), short_limits(), nullptr, [this] {
      if (instead) {
        instead();
      } else {
        ++heard;
      }
    });
  }
  ~Rig() { calls->open_gate(); }
  // The report "ab": the first failure's error number, else the finish's.
  int print() {
    for (const char c : std::string("ab")) {
      if (const int error = printer_error_number(port->send(static_cast<unsigned char>(c))); error != 0) {
        return error;
      }
    }
    return printer_error_number(port->finish());
  }
  std::shared_ptr<Calls> calls = std::make_shared<Calls>();
  ThreadedSpooler* threaded = nullptr;
  std::unique_ptr<SpoolerPrinterPort> port;
  int heard = 0;
  std::function<void()> instead;  // called in place of counting, where set
};

TEST(ThreadedSpooler, AReportThatPrintsPassesThroughTheWorkerInOrder) {
  Rig rig("nothing");
  EXPECT_EQ(rig.print(), 0);
  rig.port.reset();  // the worker goes with the spooler
  EXPECT_EQ(rig.calls->seen(), (std::vector<std::string>{"find", "create", "start", "write a", "write b",
                                                         "end", "look", "gone"}));
}

// A call the spooler never returns from is given up at its deadline, the
// screen kept shown meanwhile: error 24, a job that was created deleted
// without the worker, nothing more asked of it; and should the call ever
// return, the worker cancels a half report itself.
TEST(ThreadedSpooler, ACallThatNeverReturnsIsATimeOutAtItsDeadlineAndTheJobIsDeleted) {
  const struct {
    const char* stuck_in;
    bool deleted;                   // without the worker, at once
    std::vector<std::string> then;  // what the worker does once its call returns
  } cases[] = {
      {"find", false, {"gone"}},                         // no job
      {"create", false, {"cancel, insisting", "gone"}},  // a job only once the call returns
      {"write a", true, {"cancel, insisting", "gone"}},
      {"end", true, {"gone"}},  // the document complete: nothing of the worker's to cancel
      {"look", true, {"gone"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stuck_in);
    Rig rig(c.stuck_in);
    EXPECT_EQ(rig.print(), 24);
    EXPECT_GT(rig.heard, 0);
    if (c.deleted) {
      EXPECT_TRUE(rig.calls->heard("cancelled elsewhere"));
    }
    EXPECT_EQ(printer_error_number(rig.port->send('c')), 24);
    std::vector<std::string> of_the_spooler = rig.calls->seen();
    std::erase(of_the_spooler, "cancelled elsewhere");
    EXPECT_EQ(of_the_spooler.back(), c.stuck_in);  // nothing more was asked of it
    rig.port.reset();
    const std::vector<std::string> asked = rig.calls->seen();
    EXPECT_EQ(std::count(asked.begin(), asked.end(), "cancelled elsewhere"), c.deleted ? 1 : 0);
    const std::size_t before = asked.size();
    rig.calls->open_gate();
    EXPECT_TRUE(rig.calls->heard("gone"));
    const std::vector<std::string> after = rig.calls->seen();
    EXPECT_EQ(std::vector<std::string>(after.begin() + static_cast<std::ptrdiff_t>(before), after.end()),
              c.then);
  }
}

// Ctrl-C (the console's control handler) in the middle of the document:
// the job is deleted before the end; once the document is complete, or
// before there is a job, nothing is.
TEST(ThreadedSpooler, CtrlCInTheMiddleOfTheDocumentDeletesTheJob) {
  {
    SCOPED_TRACE("in the middle of the document");
    Rig rig("nothing");
    EXPECT_EQ(printer_error_number(rig.port->send('a')), 0);
    console_session::give_back_for(CTRL_C_EVENT);
    const std::vector<std::string> asked = rig.calls->seen();
    EXPECT_EQ(asked.back(), "cancelled elsewhere") << ::testing::PrintToString(asked);
  }
  {
    SCOPED_TRACE("the document complete, its job watched");
    Rig rig("look");
    EXPECT_EQ(printer_error_number(rig.port->send('a')), 0);
    EXPECT_EQ(printer_error_number(rig.port->send('b')), 0);
    // The finish waits in the look; meanwhile Ctrl-C.
    rig.instead = [&rig] {
      if (rig.heard++ == 0) console_session::give_back_for(CTRL_C_EVENT);
    };
    EXPECT_EQ(printer_error_number(rig.port->finish()), 24);
    ASSERT_TRUE(rig.calls->heard("cancelled elsewhere"));  // by the time-out
    const std::vector<std::string> asked = rig.calls->seen();
    EXPECT_EQ(std::count(asked.begin(), asked.end(), "cancelled elsewhere"), 1)
        << ::testing::PrintToString(asked);
  }
  {
    SCOPED_TRACE("nothing sent");
    Rig rig("nothing");
    console_session::give_back_for(CTRL_C_EVENT);
    EXPECT_TRUE(rig.calls->seen().empty());
  }
}

}  // namespace
}  // namespace sumcheck
