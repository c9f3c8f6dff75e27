#include "print/forked_spooler_posix.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <thread>
#include <type_traits>
#include <utility>

#include "print/ran_clock_posix.h"

namespace sumcheck {

using namespace std::chrono_literals;

enum class Op : std::uint8_t { Find, Create, Start, Write, End, Look, Cancel };

// One call, and its answer: one datagram each way.
struct ForkedSpooler::Request {
  Op op = Op::Find;
  unsigned char byte = 0;       // Write: the byte; Cancel: whether to insist
  SpoolerClock::rep until = 0;  // the deadline on the ran clock, which the helper reads too
};

struct ForkedSpooler::Reply {
  bool answered = false;  // false: the helper did not answer (in time)
  bool there = false;
  bool busy = false;
  PrinterStatus status;
  JobLook look;
};

static_assert(std::is_trivially_copyable_v<ForkedSpooler::Request>);
static_assert(std::is_trivially_copyable_v<ForkedSpooler::Reply>);

namespace {

// The helper answers a wait that came to nothing by its deadline itself;
// the program gives it this much longer before it ends it.
constexpr std::chrono::milliseconds kGrace{500};
// While it waits, the program hears a wake at least this often.
constexpr std::chrono::milliseconds kSlice{25};

// What an answer tells of the job's document: the helper and the program
// count it alike, the one to cancel the job when the program has gone, the
// other to give the helper the time to.
void count(OpenDocument& document, Op op, const ForkedSpooler::Reply& reply) {
  if (op == Op::Create) document.created({reply.status, reply.busy});
  if (op == Op::End) document.ended(reply.status);
  if (op == Op::Cancel) document.cancelled();
}

ForkedSpooler::Reply run(Spooler& spooler, const ForkedSpooler::Request& r, OpenDocument& document) {
  const std::function<void()> nothing;
  const SpoolerWait wait{SpoolerClock::time_point(SpoolerClock::duration(r.until)), nothing};
  ForkedSpooler::Reply reply;
  reply.answered = true;
  switch (r.op) {
    case Op::Find: {
      const Spooler::Printer printer = spooler.find_printer(wait);
      reply.there = printer.there;
      reply.status = printer.status;
      break;
    }
    case Op::Create: {
      const Spooler::Job job = spooler.create_job(wait);
      reply.status = job.status;
      reply.busy = job.busy;
      break;
    }
    case Op::Start: reply.status = spooler.start_document(wait); break;
    case Op::Write: reply.status = spooler.write(r.byte, wait); break;
    case Op::End: reply.status = spooler.end_document(wait); break;
    case Op::Look: {
      const Spooler::Look look = spooler.look_at_job(wait);
      reply.status = look.failure;
      reply.look = look.job;
      break;
    }
    case Op::Cancel: spooler.cancel_job(wait, r.byte != 0); break;
  }
  count(document, r.op, reply);
  return reply;
}

// The helper takes no part in the program's signals, terminal and files: in
// a session of its own, it hears nothing the terminal sends the program's
// process group (Ctrl-C, Ctrl-Z, the hang-up of a closed terminal) and
// outlives a kill of the whole group; the signals that end or stop the
// program leave it to finish its work; it holds none of the program's
// descriptors (the terminal, the distribution's files) but its own end of
// the socket `fd`, which it finds at descriptor 3, and writes nowhere but
// to the spooler.
int leave_the_program_alone(int fd) {
  ::setsid();
  struct sigaction plain {};
  plain.sa_handler = SIG_DFL;
  sigemptyset(&plain.sa_mask);
  for (int sig = 1; sig < NSIG; ++sig) ::sigaction(sig, &plain, nullptr);
  for (int sig :
       {SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGTSTP, SIGTTIN, SIGTTOU, SIGPIPE, SIGUSR1, SIGUSR2, SIGWINCH}) {
    ::signal(sig, SIG_IGN);
  }
  sigset_t none;
  sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
  constexpr int kOwn = 3;
  if (fd != kOwn) {
    ::dup2(fd, kOwn);  // without close-on-exec, which nothing here needs
    fd = kOwn;
  }
  ::close_range(kOwn + 1, ~0U, 0);
  UniqueFd null(::open("/dev/null", O_RDWR | O_CLOEXEC));
  for (int standard = 0; standard <= 2 && null; ++standard) {
    if (null.get() != standard) ::dup2(null.get(), standard);
  }
  if (null && null.get() <= 2) static_cast<void>(null.release());  // it stands in for a standard one
  return fd;
}

[[noreturn]] void serve(int fd, const ForkedSpooler::Make& make, std::chrono::milliseconds cancel_limit) {
  fd = leave_the_program_alone(fd);
  std::unique_ptr<Spooler> spooler;
  try {
    spooler = make();
  } catch (...) {
  }
  OpenDocument document;
  for (;;) {
    ForkedSpooler::Request request;
    if (::recv(fd, &request, sizeof request, 0) != sizeof request) break;  // the program has gone
    ForkedSpooler::Reply reply;
    try {
      if (spooler != nullptr) reply = run(*spooler, request, document);
    } catch (...) {
      reply = {};  // nothing of it can be said
    }
    if (::send(fd, &reply, sizeof reply, MSG_NOSIGNAL) != sizeof reply) break;
  }
  if (document.open() && spooler != nullptr) {
    // Should the spooler not answer, the alarm ends the helper all the same.
    ::alarm(static_cast<unsigned>(std::chrono::ceil<std::chrono::seconds>(cancel_limit).count()) + 2);
    const std::function<void()> nothing;
    try {
      spooler->cancel_job({ran_now() + cancel_limit, nothing}, true);
    } catch (...) {
    }
  }
  ::_exit(0);
}

}  // namespace

ForkedSpooler::ForkedSpooler(Make make, std::chrono::milliseconds cancel_limit)
    : make_(std::move(make)), cancel_limit_(cancel_limit) {}

ForkedSpooler::~ForkedSpooler() {
  end_helper();
}

bool ForkedSpooler::start_helper() {
  int pair[2];
  if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair) != 0) return false;
  UniqueFd ours(pair[0]);
  UniqueFd theirs(pair[1]);
  const pid_t pid = ::fork();
  if (pid == 0) {
    ours.reset();
    serve(theirs.get(), make_, cancel_limit_);
  }
  theirs.reset();
  if (pid < 0) return false;
  fd_ = std::move(ours);
  pid_ = pid;
  return true;
}

void ForkedSpooler::end_helper() {
  if (pid_ < 0) return;
  fd_.reset();
  // Told to go, it goes at once, or once it has cancelled what it must: a
  // job is waited for, so that it is cancelled before the program ends. A
  // helper still in a call the spooler keeps it in is given that long to
  // come out of it and cancel, and only then ended; one with nothing to
  // cancel, a moment.
  const auto give_up = SpoolerClock::now() + (document_.open() ? cancel_limit_ + 1s : kGrace);
  int status = 0;
  for (;;) {
    const pid_t r = ::waitpid(pid_, &status, WNOHANG);
    if (r == pid_ || (r < 0 && errno != EINTR)) break;
    if (SpoolerClock::now() >= give_up) {
      ::kill(pid_, SIGKILL);
      while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
      }
      break;
    }
    std::this_thread::sleep_for(2ms);
  }
  pid_ = -1;
}

ForkedSpooler::Reply ForkedSpooler::call(Request request, const SpoolerWait& wait) {
  if (gone_ || (pid_ < 0 && !start_helper())) {
    gone_ = true;
    return {};
  }
  // A helper that has not answered in time is left, never killed: told to
  // go by its socket's end, it comes out of the call when the spooler lets
  // it and cancels a job whose document it has not completed.
  auto lost = [this, &request] {
    if (request.op == Op::Create) document_.created({});  // it may have made the job
    fd_.reset();
    gone_ = true;
    return Reply{};
  };
  request.until = wait.until.time_since_epoch().count();
  ssize_t sent = 0;
  while ((sent = ::send(fd_.get(), &request, sizeof request, MSG_NOSIGNAL)) < 0 && errno == EINTR) {
  }
  if (sent != sizeof request) return lost();
  const auto give_up = wait.until + kGrace;
  for (;;) {
    const auto now = ran_now();
    if (now >= give_up) return lost();
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(give_up - now);
    pollfd p{fd_.get(), POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(std::min(left, kSlice).count())) > 0) {
      Reply reply;
      ssize_t got = 0;
      while ((got = ::recv(fd_.get(), &reply, sizeof reply, 0)) < 0 && errno == EINTR) {
      }
      if (got != sizeof reply) return lost();  // the helper has gone
      count(document_, request.op, reply);
      return reply;
    }
    if (wait.meanwhile) wait.meanwhile();
  }
}

Spooler::Printer ForkedSpooler::find_printer(const SpoolerWait& wait) {
  const Reply r = call({Op::Find}, wait);
  if (!r.answered) return {true, kTimedOut};
  return {r.there, r.status};
}

Spooler::Job ForkedSpooler::create_job(const SpoolerWait& wait) {
  const Reply r = call({Op::Create}, wait);
  if (!r.answered) return {kTimedOut};
  return {r.status, r.busy};
}

PrinterStatus ForkedSpooler::start_document(const SpoolerWait& wait) {
  const Reply r = call({Op::Start}, wait);
  return r.answered ? r.status : kTimedOut;
}

PrinterStatus ForkedSpooler::write(unsigned char byte, const SpoolerWait& wait) {
  const Reply r = call({Op::Write, byte}, wait);
  return r.answered ? r.status : kTimedOut;
}

PrinterStatus ForkedSpooler::end_document(const SpoolerWait& wait) {
  const Reply r = call({Op::End}, wait);
  return r.answered ? r.status : kTimedOut;
}

Spooler::Look ForkedSpooler::look_at_job(const SpoolerWait& wait) {
  const Reply r = call({Op::Look}, wait);
  if (!r.answered) return {kTimedOut, {}};
  return {r.status, r.look};
}

void ForkedSpooler::cancel_job(const SpoolerWait& wait, bool insist) {
  if (pid_ >= 0) call({Op::Cancel, static_cast<unsigned char>(insist ? 1 : 0)}, wait);
}

}  // namespace sumcheck
