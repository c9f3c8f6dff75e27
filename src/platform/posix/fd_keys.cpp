/*
 * Turns bytes from an input descriptor into a queue of keys, with a second descriptor that can cut
 * a wait short. read_some() does the polling and reading, and the decoder appends the keys to
 * queue_. wait() repeats it until there is something to report, refresh() runs it once without
 * blocking, and take() only pops. The decoder holds an unfinished escape sequence until more bytes
 * arrive or its time runs out.
 */
#include "platform/posix/fd_keys.h"

#include <poll.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>

namespace sumcheck {

namespace {

// An Esc with nothing after it within this time is the Esc key.
constexpr long long kEscWaitMs = 25;

long long now_ms() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<long long>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

}  // namespace

FdKeySource::FdKeySource(int fd, std::unique_ptr<ByteDecoder> decoder, int wake_fd)
    : fd_(fd), decoder_(std::move(decoder)), wake_fd_(wake_fd) {}

void FdKeySource::take_in(const char* bytes, std::size_t count) {
  // The clock starts when bytes begin to wait; more bytes of the same unfinished sequence do not
  // restart it.
  const bool was_pending = decoder_->pending();
  decoder_->feed(std::string_view(bytes, count), queue_);
  if (decoder_->pending() && !was_pending) pending_since_ = now_ms();
}

void FdKeySource::read_some(bool block, bool input) {
  const bool reading = input && !ended_;
  // poll() skips a negative descriptor, so after the end of input only the wake descriptor is
  // watched.
  pollfd fds[2] = {{reading ? fd_ : -1, POLLIN, 0}, {wake_fd_, POLLIN, 0}};
  const nfds_t nfds = wake_fd_ >= 0 ? 2 : 1;
  if (!reading && nfds == 1) return;
  int timeout = 0;
  if (block) {
    timeout = -1;
    if (decoder_->pending()) {
      // An Esc that began to wait 10 ms ago leaves a timeout of 15 ms.
      const long long left = kEscWaitMs - (now_ms() - pending_since_);
      timeout = left > 0 ? static_cast<int>(left) : 0;
    }
  }
  const int ready = ::poll(fds, nfds, timeout);
  if (ready < 0) return;  // EINTR: the caller looks again
  if (nfds == 2 && (fds[1].revents & POLLIN) != 0) {
    char drain[64];
    // Reads until nothing is left, so the wake descriptor must be non-blocking or this would hang.
    while (::read(wake_fd_, drain, sizeof drain) > 0) {
    }
    woken_ = true;
  }
  if (reading && (fds[0].revents & (POLLIN | POLLHUP | POLLERR | POLLNVAL)) != 0) {
    char bytes[4096];
    const ssize_t n = ::read(fd_, bytes, sizeof bytes);
    if (n > 0) {
      take_in(bytes, static_cast<std::size_t>(n));
    } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
      ended_ = true;
    }
  }
  if (decoder_->pending() && (ended_ || now_ms() - pending_since_ >= kEscWaitMs)) decoder_->flush(queue_);
}

std::size_t FdKeySource::refresh() {
  if (!decoder_->keyboard()) {
    read_some(false, false);  // answers are for the questions: only a wake counts here
    return 0;
  }
  read_some(false);
  return queue_.size();
}

std::optional<Key> FdKeySource::take() {
  return decoder_->keyboard() ? pop() : std::nullopt;
}

std::optional<Key> FdKeySource::pop() {
  if (queue_.empty()) return std::nullopt;
  const Key k = queue_.front();
  queue_.pop_front();
  return k;
}

Waited FdKeySource::wait() {
  while (queue_.empty() && !ended_ && !woken_) read_some(true);
  // A wake goes before queued keys, and the end is reported only once the queue is empty.
  if (take_woken()) return {Waited::What::Woken, {}};
  if (const std::optional<Key> key = pop()) return {Waited::What::Key, *key};
  return {Waited::What::Ended, {}};
}

bool FdKeySource::take_woken() {
  const bool woken = woken_;
  woken_ = false;
  return woken;
}

}  // namespace sumcheck
