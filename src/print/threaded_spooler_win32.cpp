#include "print/threaded_spooler_win32.h"

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <system_error>
#include <utility>

#include "os/console_session_win32.h"
#include "print/spooler_win32.h"

namespace sumcheck {

using namespace std::chrono_literals;

namespace {

// While it waits, the program hears a wake at least this often.
constexpr std::chrono::milliseconds kSlice{25};
// The longest the program's last words may hold an end by the console:
// Windows itself ends a program that takes longer over the closing of its
// window.
constexpr std::chrono::milliseconds kLastWordsLimit{5'000};

}  // namespace

// A cancel on a thread of its own, and word of its end.
struct ThreadedSpooler::Cancel {
  std::mutex lock;
  std::condition_variable heard;
  bool done = false;

  // Starts `f`; nothing when no thread is to be had.
  static std::shared_ptr<Cancel> start(const std::function<void()>& f) {
    auto cancel = std::make_shared<Cancel>();
    try {
      std::thread([f, cancel] {
        try {
          f();
        } catch (...) {
        }
        const std::lock_guard<std::mutex> hold(cancel->lock);
        cancel->done = true;
        cancel->heard.notify_all();
      }).detach();
    } catch (const std::system_error&) {
      return nullptr;
    }
    return cancel;
  }
  // Waits for it until `until`; one that has not returned by then is left
  // to finish.
  void wait_until(SpoolerClock::time_point until) {
    std::unique_lock<std::mutex> hold(lock);
    heard.wait_until(hold, until, [&] { return done; });
  }
};

namespace {

void last_words(void* spooler) {
  static_cast<ThreadedSpooler*>(spooler)->delete_unfinished_job();
}

}  // namespace

// What the program and the worker share; it lives as long as either does.
struct ThreadedSpooler::Shared {
  std::mutex lock;
  std::condition_variable heard;
  std::unique_ptr<Spooler> spooler;  // the worker's alone once it runs
  Task task;                         // the call handed to the worker, not yet taken
  std::uint64_t asked = 0;           // calls handed over
  std::uint64_t answered = 0;        // calls the worker has returned from
  bool open_document = false;        // a job whose document is started and not complete
  bool quit = false;                 // nothing more comes: the worker goes
  bool finished = false;             // the worker has gone
  std::chrono::milliseconds cancel_limit{0};
};

namespace {

void work(const std::shared_ptr<ThreadedSpooler::Shared>& s) {
  std::unique_lock<std::mutex> hold(s->lock);
  OpenDocument document;
  for (;;) {
    s->heard.wait(hold, [&] { return s->task != nullptr || s->quit; });
    if (s->task == nullptr) break;  // told to go, or left to a call that has now returned
    const auto task = std::move(s->task);
    s->task = nullptr;
    hold.unlock();
    try {
      task(*s->spooler, document);
    } catch (...) {
    }
    hold.lock();
    s->open_document = document.open();
    ++s->answered;
    s->heard.notify_all();
  }
  hold.unlock();
  if (document.open()) {
    // Half a report: given up, asking again if it must.
    const std::function<void()> nothing;
    try {
      s->spooler->cancel_job({SpoolerClock::now() + s->cancel_limit, nothing}, true);
    } catch (...) {
    }
  }
  s->spooler.reset();
  hold.lock();
  s->open_document = false;
  s->finished = true;
  s->heard.notify_all();
}

}  // namespace

ThreadedSpooler::ThreadedSpooler(std::unique_ptr<Spooler> spooler, std::function<void()> cancel_elsewhere,
                                 std::chrono::milliseconds cancel_limit)
    : shared_(std::make_shared<Shared>()),
      cancel_elsewhere_(std::move(cancel_elsewhere)),
      cancel_limit_(cancel_limit) {
  shared_->spooler = std::move(spooler);
  shared_->cancel_limit = cancel_limit;
  console_session::set_last_words(last_words, this);
}

ThreadedSpooler::~ThreadedSpooler() {
  console_session::set_last_words(nullptr, nullptr);
  if (cancelling_ != nullptr) cancelling_->wait_until(cancel_until_);
  if (!worker_.joinable()) return;
  std::unique_lock<std::mutex> hold(shared_->lock);
  shared_->quit = true;
  shared_->heard.notify_all();
  // Told to go, it goes at once, or once it has cancelled what it must.
  const bool finished = shared_->heard.wait_for(hold, cancel_limit_ + 1s, [&] { return shared_->finished; });
  hold.unlock();
  if (finished) {
    worker_.join();
  } else {
    worker_.detach();
  }
}

bool ThreadedSpooler::start_worker() {
  try {
    worker_ = std::thread(work, shared_);
  } catch (const std::system_error&) {
    return false;
  }
  return true;
}

bool ThreadedSpooler::call(Task task, const SpoolerWait& wait) {
  if (gone_ || (!worker_.joinable() && !start_worker())) {
    gone_ = true;
    return false;
  }
  std::unique_lock<std::mutex> hold(shared_->lock);
  shared_->task = std::move(task);
  const std::uint64_t ticket = ++shared_->asked;
  shared_->heard.notify_all();
  for (;;) {
    const auto now = SpoolerClock::now();
    if (now >= wait.until) break;
    const auto slice = std::min<SpoolerClock::duration>(kSlice, wait.until - now);
    if (shared_->heard.wait_for(hold, slice, [&] { return shared_->answered >= ticket; })) return true;
    if (wait.meanwhile) {
      hold.unlock();
      wait.meanwhile();
      hold.lock();
    }
  }
  if (shared_->answered >= ticket) return true;
  // Left to its call: it goes once the call returns, cancelling what it
  // must, and is never asked again.
  shared_->task = nullptr;
  shared_->quit = true;
  hold.unlock();
  worker_.detach();
  gone_ = true;
  return false;
}

// Each call's answer is read only when the worker gave it in time: one left
// to its call may still write it.
Spooler::Printer ThreadedSpooler::find_printer(const SpoolerWait& wait) {
  auto printer = std::make_shared<Printer>();
  const bool answered = call(
      [printer, until = wait.until](Spooler& s, OpenDocument&) {
        const std::function<void()> nothing;
        *printer = s.find_printer({until, nothing});
      },
      wait);
  return answered ? *printer : Printer{true, kTimedOut};
}

Spooler::Job ThreadedSpooler::create_job(const SpoolerWait& wait) {
  auto job = std::make_shared<Job>();
  const bool answered = call(
      [job, until = wait.until](Spooler& s, OpenDocument& document) {
        const std::function<void()> nothing;
        *job = s.create_job({until, nothing});
        document.created(*job);
      },
      wait);
  return answered ? *job : Job{kTimedOut};
}

PrinterStatus ThreadedSpooler::start_document(const SpoolerWait& wait) {
  auto status = std::make_shared<PrinterStatus>();
  const bool answered = call(
      [status, until = wait.until](Spooler& s, OpenDocument&) {
        const std::function<void()> nothing;
        *status = s.start_document({until, nothing});
      },
      wait);
  return answered ? *status : kTimedOut;
}

PrinterStatus ThreadedSpooler::write(unsigned char byte, const SpoolerWait& wait) {
  auto status = std::make_shared<PrinterStatus>();
  const bool answered = call(
      [status, byte, until = wait.until](Spooler& s, OpenDocument&) {
        const std::function<void()> nothing;
        *status = s.write(byte, {until, nothing});
      },
      wait);
  return answered ? *status : kTimedOut;
}

PrinterStatus ThreadedSpooler::end_document(const SpoolerWait& wait) {
  auto status = std::make_shared<PrinterStatus>();
  const bool answered = call(
      [status, until = wait.until](Spooler& s, OpenDocument& document) {
        const std::function<void()> nothing;
        *status = s.end_document({until, nothing});
        document.ended(*status);
      },
      wait);
  return answered ? *status : kTimedOut;
}

Spooler::Look ThreadedSpooler::look_at_job(const SpoolerWait& wait) {
  auto look = std::make_shared<Look>();
  const bool answered = call(
      [look, until = wait.until](Spooler& s, OpenDocument&) {
        const std::function<void()> nothing;
        *look = s.look_at_job({until, nothing});
      },
      wait);
  return answered ? *look : Look{kTimedOut, {}};
}

void ThreadedSpooler::cancel_job(const SpoolerWait& wait, bool insist) {
  if (!gone_) {
    if (!worker_.joinable()) return;  // nothing was ever asked: there is no job
    if (call(
            [until = wait.until, insist](Spooler& s, OpenDocument& document) {
              const std::function<void()> nothing;
              s.cancel_job({until, nothing}, insist);
              document.cancelled();
            },
            wait)) {
      return;
    }
  }
  // The worker is in a call that may never return: the job is deleted
  // without it, while the program goes on to tell why it gave up; the
  // program's end waits for the cancel until its deadline.
  if (cancelling_ != nullptr || !cancel_elsewhere_) return;
  cancelling_ = Cancel::start(cancel_elsewhere_);
  cancel_until_ = wait.until;
}

std::unique_ptr<Spooler> windows_spooler(const std::wstring& name, std::chrono::milliseconds cancel_limit) {
  auto ticket = std::make_shared<Win32JobTicket>();
  return std::make_unique<ThreadedSpooler>(
      std::make_unique<Win32Spooler>(name, ticket), [ticket] { ticket->delete_job(); }, cancel_limit);
}

void ThreadedSpooler::delete_unfinished_job() {
  bool open_document = false;
  {
    const std::lock_guard<std::mutex> hold(shared_->lock);
    open_document = shared_->open_document;
  }
  if (!open_document || !cancel_elsewhere_) return;
  if (const auto cancel = Cancel::start(cancel_elsewhere_)) {
    cancel->wait_until(SpoolerClock::now() + std::min(cancel_limit_, kLastWordsLimit));
  }
}

}  // namespace sumcheck
