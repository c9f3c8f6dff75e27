/*
 * Checks ForkedSpooler with a real helper process around a spooler that logs its calls. The calls
 * run in the helper, out of reach of the test's memory, so each is written to a file that the test
 * reads back, while the answers return through the socket. Delays given to the spooler make the
 * helper miss deadlines, and the log then shows whether it cancelled the job. Tests that go on to
 * a document create the job twice, because the first attempt is answered as busy.
 */
#include "print/forked_spooler_posix.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace sumcheck {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A spooler that notes each call in a file (it runs in the helper) and
// answers as it was made to.
class NotingSpooler : public Spooler {
 public:
  NotingSpooler(fs::path log, std::chrono::milliseconds find_takes, std::chrono::milliseconds write_takes)
      : log_(std::move(log)), find_takes_(find_takes), write_takes_(write_takes) {}
  Printer find_printer(const SpoolerWait&) override {
    // Noted before the sleep, so a call that is given up on still shows in the log.
    note("find");
    std::this_thread::sleep_for(find_takes_);
    return {true, {}};
  }
  Job create_job(const SpoolerWait&) override {
    note("create");
    // Only the first create is busy and timed out; the counter lives in the helper's copy of the
    // spooler.
    const bool busy = busy_++ == 0;
    return {busy ? kTimedOut : PrinterStatus{}, busy};
  }
  PrinterStatus start_document(const SpoolerWait&) override {
    note("start");
    return {};
  }
  PrinterStatus write(unsigned char byte, const SpoolerWait&) override {
    note(std::string("write ") + static_cast<char>(byte));
    std::this_thread::sleep_for(write_takes_);
    return byte == '!' ? PrinterStatus{true, false, false} : PrinterStatus{};
  }
  PrinterStatus end_document(const SpoolerWait&) override {
    note("end");
    return {};
  }
  Look look_at_job(const SpoolerWait&) override {
    note("look");
    // The three statuses give different numbers, 57, 24 and 27, so fields exchanged on the way
    // back would show.
    return {{}, {JobState::Processing, true, kIoError, kTimedOut, {true, true, true}}};
  }
  void cancel_job(const SpoolerWait& wait, bool insist) override {
    // Half a second is added before the cut to whole seconds, so 4.99 s left is logged as 5 and
    // small delays do not change the text.
    note(std::string(insist ? "cancel, insisting," : "cancel") + " within " +
         std::to_string(
             std::chrono::duration_cast<std::chrono::seconds>(wait.until - SpoolerClock::now() + 500ms)
                 .count()) +
         " s");
  }

 private:
  // The file is opened and closed for each note, so the line is written out before the call goes
  // on and another process can read it.
  void note(const std::string& what) { std::ofstream(log_, std::ios::app) << what << "\n"; }
  fs::path log_;
  std::chrono::milliseconds find_takes_;
  std::chrono::milliseconds write_takes_;
  int busy_ = 0;
};

struct Rig {
  fs::path dir = fs::temp_directory_path() / ("sumcheck-forked-" + std::to_string(::getpid()));
  fs::path log = dir / "calls";
  std::function<void()> nothing;
  Rig() {
    fs::remove_all(dir);
    fs::create_directories(dir);
  }
  ~Rig() { fs::remove_all(dir); }
  ForkedSpooler::Make make(std::chrono::milliseconds find_takes = 0ms,
                           std::chrono::milliseconds write_takes = 0ms) const {
    // The path is captured by copy, so the maker does not depend on the Rig.
    return [log = log, find_takes, write_takes] {
      return std::make_unique<NotingSpooler>(log, find_takes, write_takes);
    };
  }
  SpoolerWait in(std::chrono::milliseconds limit) const { return {SpoolerClock::now() + limit, nothing}; }
  std::string calls() const {
    std::stringstream s;
    s << std::ifstream(log).rdbuf();
    return s.str();
  }
};

TEST(ForkedSpooler, TheHelperMakesTheCallsAndTheirAnswersComeBackWhole) {
  Rig rig;
  ForkedSpooler spooler(rig.make(), 5s);
  EXPECT_EQ(spooler.helper(), -1);  // nothing started before the first call
  const Spooler::Printer printer = spooler.find_printer(rig.in(5s));
  EXPECT_TRUE(printer.there);
  EXPECT_GT(spooler.helper(), 0);
  EXPECT_NE(spooler.helper(), ::getpid());
  const Spooler::Job busy = spooler.create_job(rig.in(5s));
  EXPECT_TRUE(busy.busy);
  EXPECT_EQ(printer_error_number(busy.status), 24);
  EXPECT_FALSE(spooler.create_job(rig.in(5s)).busy);
  EXPECT_EQ(printer_error_number(spooler.write('a', rig.in(5s))), 0);
  EXPECT_EQ(printer_error_number(spooler.write('!', rig.in(5s))), 27);
  const Spooler::Look look = spooler.look_at_job(rig.in(5s));
  EXPECT_EQ(look.job.job, JobState::Processing);
  EXPECT_TRUE(look.job.printer_stopped);
  EXPECT_EQ(printer_error_number(look.job.fault), 57);
  EXPECT_EQ(printer_error_number(look.job.since_job), 24);
  EXPECT_EQ(printer_error_number(look.job.told), 27);
  spooler.cancel_job(rig.in(5s), false);
  // No waiting is needed before reading: each call returned only after the helper had made it and
  // answered.
  EXPECT_EQ(rig.calls(), "find\ncreate\ncreate\nwrite a\nwrite !\nlook\ncancel within 5 s\n");
}

TEST(ForkedSpooler, AHelperThatDoesNotAnswerByTheDeadlineIsLeftAndEveryLaterCallTimesOut) {
  Rig rig;
  // Find sleeps for 60 s, but the call gives up at its 200 ms deadline plus 500 ms of grace. No
  // document is open, so the destructor kills the helper after another half second.
  ForkedSpooler spooler(rig.make(60s), 5s);
  int heard = 0;
  const std::function<void()> count = [&] { ++heard; };
  const Spooler::Printer printer = spooler.find_printer({SpoolerClock::now() + 200ms, count});
  EXPECT_TRUE(printer.there);
  EXPECT_EQ(printer_error_number(printer.status), 24);
  EXPECT_GT(heard, 0);  // the program was heard while it waited
  // These return at once, not after 5 s: a lost helper is neither asked again nor replaced.
  EXPECT_EQ(printer_error_number(spooler.create_job(rig.in(5s)).status), 24);
  EXPECT_EQ(printer_error_number(spooler.look_at_job(rig.in(5s)).failure), 24);
  EXPECT_EQ(rig.calls(), "find\n");  // no second helper
}

TEST(ForkedSpooler, AHelperLateInTheMiddleOfADocumentIsLeftToCancelTheJob) {
  // Never ended first: once the spooler lets it out of the call, it finds
  // the program gone and cancels; the program waits for that at its end.
  Rig rig;
  {
    ForkedSpooler spooler(rig.make(0ms, 1500ms), 5s);
    spooler.find_printer(rig.in(5s));
    spooler.create_job(rig.in(5s));
    spooler.create_job(rig.in(5s));
    spooler.start_document(rig.in(5s));
    // The write takes 1500 ms and is given up after about 700 ms. The next one never reaches the
    // helper, so the log holds no "write b".
    EXPECT_EQ(printer_error_number(spooler.write('a', rig.in(200ms))), 24);
    EXPECT_EQ(printer_error_number(spooler.write('b', rig.in(5s))), 24);
  }
  // Read after the block, because the destructor waits up to 6 s for the helper to leave the write
  // and cancel.
  EXPECT_EQ(rig.calls(), "find\ncreate\ncreate\nstart\nwrite a\ncancel, insisting, within 5 s\n");
}

TEST(ForkedSpooler, AProgramThatEndsWithItsDocumentIncompleteLeavesTheHelperToCancelTheJob) {
  const struct {
    const char* what;
    bool complete;
    const char* calls;
  } cases[] = {
      {"the document started", false,
       "find\ncreate\ncreate\nstart\nwrite a\ncancel, insisting, within 5 s\n"},
      {"the document complete", true, "find\ncreate\ncreate\nstart\nwrite a\nend\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Rig rig;
    const pid_t program = ::fork();
    // Leaving by _exit also skips the Rig's destructor, which would delete the log the parent
    // still has to read.
    if (program == 0) {
      // A program that ends on the spot, as a signal would end it: no
      // destructor runs, the kernel closes what it held.
      ForkedSpooler spooler(rig.make(), 5s);
      spooler.find_printer(rig.in(5s));
      spooler.create_job(rig.in(5s));
      spooler.create_job(rig.in(5s));
      spooler.start_document(rig.in(5s));
      spooler.write('a', rig.in(5s));
      if (c.complete) spooler.end_document(rig.in(5s));
      ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(program, &status, 0), program);
    // The helper is the child's child, so the parent cannot wait for it and polls the log instead,
    // for longer than the 5 s cancel limit.
    const auto give_up = SpoolerClock::now() + 10s;
    while (rig.calls() != c.calls && SpoolerClock::now() < give_up) std::this_thread::sleep_for(10ms);
    EXPECT_EQ(rig.calls(), c.calls);
  }
}

}  // namespace
}  // namespace sumcheck
