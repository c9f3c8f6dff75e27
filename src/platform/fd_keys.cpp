/*
 * Turns the bytes of a descriptor into a queue of keys. Each read is preceded by one poll: refresh
 * polls without waiting and counts the queue, wait polls until a key is queued or the input ends,
 * and take only pops. Bytes go through the decoder when there is one, otherwise through the
 * line-end rules in take_in. The end is remembered, so keys queued before it are still handed out,
 * and after them wait gives none.
 */
#include "platform/fd_keys.h"

#include <poll.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>

#include "platform/terminal_session.h"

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

FdKeySource::FdKeySource(int fd, std::unique_ptr<KeyDecoder> decoder, std::function<void()> on_wake)
    : fd_(fd), decoder_(std::move(decoder)), on_wake_(std::move(on_wake)) {}

void FdKeySource::take_in(const char* bytes, std::size_t count) {
  if (decoder_) {
    const bool was_pending = decoder_->pending();
    decoder_->feed(std::string_view(bytes, count), queue_);
    // The time is set only when bytes start to wait, so more bytes of a waiting sequence do not
    // extend its 25 ms.
    if (decoder_->pending() && !was_pending) pending_since_ = now_ms();
    return;
  }
  for (std::size_t i = 0; i < count; ++i) {
    const auto b = static_cast<unsigned char>(bytes[i]);
    if (b == '\n' && after_cr_) {
      after_cr_ = false;
      continue;
    }
    after_cr_ = b == '\r';
    if (b == '\n' || b == '\r') {
      queue_.push_back(Key{keys::kEnter, 0});
    } else {
      queue_.push_back(b == 0 ? Key{0, scan::kCtrlAt} : Key{b, 0});  // NUL: never an empty scan code
    }
  }
}

void FdKeySource::read_some(bool block) {
  if (ended_) return;
  pollfd fds[2] = {{fd_, POLLIN, 0}, {terminal_session::wake_fd(), POLLIN, 0}};
  const int nfds = fds[1].fd >= 0 && on_wake_ ? 2 : 1;
  int timeout = 0;
  if (block) {
    timeout = -1;
    if (decoder_ && decoder_->pending()) {
      // With 10 ms gone, poll waits 15 more. Past the limit it gets 0, since a negative timeout
      // would wait without end.
      const long long left = kEscWaitMs - (now_ms() - pending_since_);
      timeout = left > 0 ? static_cast<int>(left) : 0;
    }
  }
  const int ready = ::poll(fds, static_cast<nfds_t>(nfds), timeout);
  if (ready < 0) return;  // EINTR: the caller looks again
  if (nfds == 2 && (fds[1].revents & POLLIN) != 0 && terminal_session::take_resize()) on_wake_();
  if ((fds[0].revents & (POLLIN | POLLHUP | POLLERR | POLLNVAL)) != 0) {
    char bytes[4096];
    const ssize_t n = ::read(fd_, bytes, sizeof bytes);
    if (n > 0) {
      take_in(bytes, static_cast<std::size_t>(n));
    } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
      ended_ = true;
    }
  }
  // Once the input has ended nothing can complete the sequence, so it becomes keys without waiting
  // out its time.
  if (decoder_ && decoder_->pending() && (ended_ || now_ms() - pending_since_ >= kEscWaitMs)) {
    decoder_->flush(queue_);
  }
}

std::size_t FdKeySource::refresh() {
  read_some(false);
  return queue_.size();
}

std::optional<Key> FdKeySource::take() {
  if (queue_.empty()) return std::nullopt;
  const Key k = queue_.front();
  queue_.pop_front();
  return k;
}

std::optional<Key> FdKeySource::wait() {
  while (queue_.empty() && !ended_) read_some(true);
  return take();
}

}  // namespace sumcheck
