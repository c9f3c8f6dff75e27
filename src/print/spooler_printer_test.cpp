/*
 * Runs whole reports through SpoolerPrinterPort against a scripted spooler and checks the error
 * numbers, the order of calls, their deadlines and the simulated time. A Rig gives the port and
 * its TestSpooler the same TestTime, so a pause of the port and a slow answer move one clock, and
 * a minute's watch needs no real waiting. The port owns the spooler, but the call log and the
 * clock belong to the Rig, so a test can destroy the port and still read what its destructor did.
 * Scripts are set through the Rig's raw pointer before the first byte, when the port first calls
 * the spooler.
 */
#include "print/spooler_printer.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "testing/memory_devices.h"

namespace sumcheck {
namespace {

using namespace std::chrono_literals;
using J = JobState;

constexpr PrinterStatus kPaper{true, false, false};

// The spooler's word on the job; `fault`, if any, new and told.
Spooler::Look says(JobState job, PrinterStatus fault = {}) {
  // The first pair of braces leaves `failure` empty: the spooler did answer. The fault fills
  // `fault`, `since_job` and `told` alike, so judge_job reports it at once for a job that is still
  // printing.
  return {{}, {job, false, fault, fault, fault}};
}

// Time that passes only when the port pauses (or a spooler takes its time).
class TestTime : public SpoolerTime {
 public:
  SpoolerClock::time_point now() override { return now_; }
  // The maximum keeps the clock from running backwards when the time asked for has already passed,
  // as a real sleep would simply return.
  void sleep_until(SpoolerClock::time_point t) override { now_ = std::max(now_, t); }
  std::chrono::milliseconds since_start() const {
    return std::chrono::duration_cast<std::chrono::milliseconds>(now_ - start_);
  }
  // Must stay declared before now_, which is initialized from it.
  const SpoolerClock::time_point start_ = SpoolerClock::time_point() + 1000h;
  SpoolerClock::time_point now_ = start_;
};

// A spooler that answers as its script says and keeps a log of its calls
// (which outlives it).
class TestSpooler : public Spooler {
 public:
  TestSpooler(TestTime& time, std::vector<std::string>& log) : calls(log), time_(time) {}

  Printer printer{true, {}};
  int busy_tries = 0;  // Create-Job answers "busy" this often first
  PrinterStatus created;
  // A failing byte is not added to `written`, so the index counts the bytes accepted before it:
  // key 2 fails the third byte.
  std::map<int, PrinterStatus> write_fails;  // by the byte's index
  PrinterStatus ended;
  // Must never be set empty, since look_at_job reads the front before it checks the size.
  std::vector<Look> looks{says(J::Completed)};  // the last one is told for ever after
  std::chrono::milliseconds takes{0};           // each call takes this long

  // A reference to the Rig's list, because this object dies with the port while the tests still
  // read the cancel made in the port's destructor.
  std::vector<std::string>& calls;
  std::vector<std::chrono::milliseconds> deadlines;  // of each call, from its start
  std::string written;

  Printer find_printer(const SpoolerWait& w) override {
    call("find", w);
    return printer;
  }
  Job create_job(const SpoolerWait& w) override {
    call("create", w);
    if (busy_tries > 0) {
      --busy_tries;
      return {kTimedOut, true};
    }
    return {created, false};
  }
  PrinterStatus start_document(const SpoolerWait& w) override {
    call("start", w);
    return {};
  }
  PrinterStatus write(unsigned char byte, const SpoolerWait& w) override {
    call("write", w);
    const auto it = write_fails.find(static_cast<int>(written.size()));
    if (it != write_fails.end()) return it->second;
    written.push_back(static_cast<char>(byte));
    return {};
  }
  PrinterStatus end_document(const SpoolerWait& w) override {
    call("end", w);
    return ended;
  }
  Look look_at_job(const SpoolerWait& w) override {
    call("look", w);
    // Copied before the erase, which would otherwise destroy the look being returned.
    const Look look = looks.front();
    if (looks.size() > 1) looks.erase(looks.begin());
    return look;
  }
  void cancel_job(const SpoolerWait& w, bool insist) override {
    // The two forms are logged under different names, so a test that counts "cancel" also checks
    // that the port did not insist.
    call(insist ? "cancel insisting" : "cancel", w);
  }

  int count(const std::string& name) const {
    return static_cast<int>(std::count(calls.begin(), calls.end(), name));
  }

 private:
  // The time left is recorded before the clock moves by `takes`, so it is the deadline as the port
  // handed it over. The program is called once per call, if the port gave a function to call.
  void call(const char* name, const SpoolerWait& w) {
    calls.emplace_back(name);
    deadlines.push_back(std::chrono::duration_cast<std::chrono::milliseconds>(w.until - time_.now()));
    if (w.meanwhile) w.meanwhile();
    time_.sleep_until(time_.now() + takes);
  }
  TestTime& time_;
};

// A port over a spooler of the test's; its limits are the shipped ones.
struct Rig {
  // The clock and the log are declared before the port and so destroyed after it: the port's
  // destructor may still cancel a job, which uses both.
  TestTime time;
  std::vector<std::string> calls;
  // Owned by the port and dangling after port.reset(); from then on only `calls` and cancels() may
  // be used.
  TestSpooler* spooler = nullptr;
  std::unique_ptr<SpoolerPrinterPort> port;
  ScriptedPrinter* otherwise = nullptr;
  explicit Rig(bool with_otherwise = false, Meanwhile meanwhile = {}) {
    auto s = std::make_unique<TestSpooler>(time, calls);
    // Taken before the move below, which hands the spooler to the port.
    spooler = s.get();
    std::unique_ptr<PrinterPort> other;
    if (with_otherwise) {
      auto o = std::make_unique<ScriptedPrinter>();
      otherwise = o.get();
      other = std::move(o);
    }
    port = std::make_unique<SpoolerPrinterPort>(std::move(s), SpoolerLimits{}, std::move(other),
                                                std::move(meanwhile), time);
  }
  // The error of each byte of `bytes`, as LinePrinter would see them.
  std::vector<int> send(std::string_view bytes) const {
    std::vector<int> errors;
    // Goes on after a failure, so that the tests see what the port answers for the bytes that
    // follow it.
    for (const char c : bytes)
      errors.push_back(printer_error_number(port->send(static_cast<unsigned char>(c))));
    return errors;
  }
  int finish() const { return printer_error_number(port->finish()); }
  // Counts in the Rig's own log, so it still works once the port and its spooler are gone.
  int cancels() const { return static_cast<int>(std::count(calls.begin(), calls.end(), "cancel")); }
};

// With answers that take no time, the watched time is the sum of the pauses between looks: three
// looks at 0, 100 and 200 ms make 2 * look. A job that stays pending is looked at until 60,000 ms,
// where the port lets it pass, while a held one times out with 24 and is cancelled. An aborted job
// is over already, so it fails with 57 and no cancel.
TEST(SpoolerPort, AFinishedReportsJobIsWatchedToItsEndOrTheJobLimit) {
  const SpoolerLimits limits;
  const Spooler::Look pending = says(J::Pending), printing = says(J::Processing), held = says(J::Held),
                      completed = says(J::Completed), out_of_paper = says(J::Processing, kPaper),
                      aborted = says(J::Aborted), unanswered{kTimedOut, {}};
  const struct {
    const char* what;
    std::vector<Spooler::Look> looks;
    int error_number;
    bool cancelled;
    std::chrono::milliseconds watched;  // how long, by the port's clock
  } cases[] = {
      {"completed at once", {completed}, 0, false, 0ms},
      {"completed after two looks", {pending, printing, completed}, 0, false, 2 * limits.look},
      // Behind other jobs on a shared printer: the spooler's at the limit.
      {"pending for ever", {pending}, 0, false, limits.job},
      {"printing for ever", {printing}, 0, false, limits.job},
      {"held for ever", {held}, 24, true, limits.job},
      {"out of paper at the third look", {pending, pending, out_of_paper}, 27, true, 2 * limits.look},
      {"aborted by the printer", {pending, aborted}, 57, false, limits.look},
      {"no answer about the job", {pending, unanswered}, 24, true, limits.look},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Rig rig;
    rig.spooler->looks = c.looks;
    EXPECT_EQ(rig.send("row\r\n"), std::vector<int>(5, 0));
    const auto before = rig.time.since_start();
    EXPECT_EQ(rig.finish(), c.error_number);
    EXPECT_EQ(rig.time.since_start() - before, c.watched);
    EXPECT_EQ(rig.spooler->count("cancel"), c.cancelled ? 1 : 0);
    EXPECT_EQ(rig.spooler->written, "row\r\n");
    EXPECT_EQ(rig.finish(), c.error_number);  // told again, nothing asked again
    // The destructor must not cancel a second time a job that finish() has already settled.
    rig.port.reset();
    EXPECT_EQ(rig.cancels(), c.cancelled ? 1 : 0);
  }
}

TEST(SpoolerPort, ABusyPrinterIsTriedAgainWithinTheAnswerLimit) {
  const SpoolerLimits limits;
  {
    SCOPED_TRACE("busy three times");
    Rig rig;
    rig.spooler->busy_tries = 3;
    EXPECT_EQ(rig.send("ab"), (std::vector<int>{0, 0}));
    EXPECT_EQ(rig.spooler->count("create"), 4);
    // Three pauses of 500 ms, 1,500 ms in all, between the four tries.
    EXPECT_EQ(rig.time.since_start(), 3 * limits.retry);
    EXPECT_EQ(rig.finish(), 0);
    EXPECT_EQ(rig.spooler->written, "ab");
  }
  {
    SCOPED_TRACE("busy for ever");
    Rig rig;
    // More than the port can use up: tries at 0, 500 and so on to 14,500 ms make 30, and the next
    // would fall on the 15,000 ms deadline, so the port gives up there.
    rig.spooler->busy_tries = 1000;
    EXPECT_EQ(rig.send("ab"), (std::vector<int>{24, 24}));
    EXPECT_GT(rig.spooler->count("create"), 20);
    EXPECT_LE(rig.time.since_start(), limits.answer);
    EXPECT_GT(rig.time.since_start(), limits.answer - 2 * limits.retry);
    EXPECT_EQ(rig.spooler->count("find"), 1);  // the first failure is kept
    EXPECT_EQ(rig.finish(), 24);
    EXPECT_EQ(rig.spooler->count("cancel"), 0);  // no job was made
  }
}

// A cancel is expected just where a job was created and its document did not end well. When the
// printer or the job is refused there is nothing to cancel.
TEST(SpoolerPort, TheFirstFailureIsKeptAndAJobWithoutItsWholeDocumentIsCancelled) {
  const struct {
    const char* what;
    std::function<void(TestSpooler&)> script;
    std::vector<int> bytes;  // the error of each of the four bytes
    int writes;              // the bytes handed to the spooler
    int finish;
    bool cancelled;
  } cases[] = {
      {"no such printer",
       [](TestSpooler& s) {
         s.printer = {false, {}};
       },
       {24, 24, 24, 24},
       0,
       24,
       false},
      {"a stopped printer",
       [](TestSpooler& s) {
         s.printer = {true, kTimedOut};
       },
       {24, 24, 24, 24},
       0,
       24,
       false},
      {"a printer that takes no text",
       [](TestSpooler& s) {
         s.printer = {true, kIoError};
       },
       {57, 57, 57, 57},
       0,
       57,
       false},
      {"the job refused", [](TestSpooler& s) { s.created = kIoError; }, {57, 57, 57, 57}, 0, 57, false},
      {"the third byte fails",
       [](TestSpooler& s) { s.write_fails[2] = kIoError; },
       {0, 0, 57, 57},
       3,
       57,
       true},
      {"the document refused at its end",
       [](TestSpooler& s) { s.ended = kPaper; },
       {0, 0, 0, 0},
       4,
       27,
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Rig rig;
    c.script(*rig.spooler);
    EXPECT_EQ(rig.send("abcd"), c.bytes);
    EXPECT_EQ(rig.finish(), c.finish);
    EXPECT_EQ(rig.spooler->count("find"), 1);
    // The byte that fails is counted, so the case of the third byte has three writes for four
    // bytes sent.
    EXPECT_EQ(rig.spooler->count("write"), c.writes);  // none after a failure
    EXPECT_EQ(rig.spooler->count("cancel"), c.cancelled ? 1 : 0);
  }
  {
    SCOPED_TRACE("the report cut short: the program ends before the report's end");
    // Declared before the Rig, whose port holds a function that refers to it.
    int heard = 0;
    Rig rig(false, [&] { ++heard; });
    EXPECT_EQ(rig.send("ab"), (std::vector<int>{0, 0}));
    const int heard_while_sent = heard;
    rig.port.reset();
    // No "end" comes before the cancel: the destructor gives up the open document instead of
    // completing it.
    EXPECT_EQ(rig.calls, (std::vector<std::string>{"find", "create", "start", "write", "write", "cancel"}));
    EXPECT_EQ(heard, heard_while_sent);  // the console may be gone: its cancel calls no one
  }
  {
    SCOPED_TRACE("nothing to print");
    Rig rig;
    // No byte was sent, so not even the printer is looked for, and the destructor finds no created
    // job to cancel.
    EXPECT_EQ(rig.finish(), 0);
    rig.port.reset();
    EXPECT_TRUE(rig.calls.empty());
  }
}

TEST(SpoolerPort, APrinterTheSpoolerDoesNotKnowIsTheOtherPrinterItWasGiven) {
  {
    SCOPED_TRACE("not known");
    Rig rig(true);
    rig.spooler->printer = {false, {}};
    // Fails the second byte, to show that the port passes later bytes on and keeps no failure of
    // its own for the other printer.
    rig.otherwise->script[1] = kPaper;
    EXPECT_EQ(rig.send("abc"), (std::vector<int>{0, 27, 27}));  // each byte as the other printer says
    EXPECT_EQ(rig.finish(), 0);
    EXPECT_EQ(rig.otherwise->sent, "a");
    EXPECT_EQ(rig.otherwise->finishes, 1);
    // The first byte, which made the port look for the printer, still reaches the other one, and
    // no job is created at the spooler.
    EXPECT_EQ(rig.spooler->calls, std::vector<std::string>{"find"});
  }
  {
    SCOPED_TRACE("known");
    Rig rig(true);
    EXPECT_EQ(rig.send("abc"), (std::vector<int>{0, 0, 0}));
    EXPECT_EQ(rig.finish(), 0);
    EXPECT_EQ(rig.otherwise->calls, 0);
    EXPECT_EQ(rig.spooler->written, "abc");
  }
}

TEST(SpoolerPort, EveryWaitIsADeadlineFromItsStartAndTheProgramIsHeardMeanwhile) {
  const SpoolerLimits limits;
  int heard = 0;
  Rig rig(false, [&] { ++heard; });
  rig.spooler->busy_tries = 2;
  rig.spooler->looks = {says(J::Pending), says(J::Pending), says(J::Completed)};
  rig.spooler->takes = 40ms;  // every answer takes its time
  EXPECT_EQ(rig.send("a"), std::vector<int>{0});
  EXPECT_EQ(rig.finish(), 0);
  // An assertion that stops the test, since the loop below reads the deadlines by the position of
  // these ten calls.
  ASSERT_EQ(rig.spooler->calls, (std::vector<std::string>{"find", "create", "create", "create", "start",
                                                          "write", "end", "look", "look", "look"}));
  for (std::size_t i = 0; i < rig.spooler->calls.size(); ++i) {
    SCOPED_TRACE(rig.spooler->calls[i] + " " + std::to_string(i));
    if (rig.spooler->calls[i] == "create") {
      // The tries of a busy printer share the one deadline.
      EXPECT_LE(rig.spooler->deadlines[i], limits.answer);
      // Each earlier try uses 40 ms for its answer and 500 ms for the pause, so the three tries
      // have 15,000, 14,460 and 13,920 ms left; the last is exactly this bound.
      EXPECT_GE(rig.spooler->deadlines[i], limits.answer - 2 * (limits.retry + 40ms));
    } else {
      EXPECT_EQ(rig.spooler->deadlines[i], limits.answer);
    }
  }
  // Each call, and each slice of each pause (two tries, two looks).
  EXPECT_GE(heard, 10 + 2 * (limits.retry / 25ms) + 2 * ((limits.look - 40ms) / 25ms));
}

}  // namespace
}  // namespace sumcheck
