/*
 * Polls an input descriptor and an optional wake descriptor, and passes the bytes read through a
 * decoder into the key queue. A sequence left incomplete in the decoder is timed from
 * pending_since_, which limits the next blocking poll. Once that time is up or the input ends,
 * read_some flushes it as keys.
 */
#include "keys/fd_key_source_posix.h"

#include <poll.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>

namespace sumcheck {

namespace {

long long now_ms() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<long long>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

}  // namespace

FdKeySource::FdKeySource(int fd, std::unique_ptr<ByteDecoder> decoder, int wake_fd,
                         std::chrono::milliseconds esc_wait)
    : QueuedKeySource(!decoder->keyboard()),
      fd_(fd),
      decoder_(std::move(decoder)),
      wake_fd_(wake_fd),
      esc_wait_ms_(esc_wait.count()) {}

void FdKeySource::take_in(const char* bytes, std::size_t count) {
  // The time runs from when bytes first wait; later bytes that leave the decoder pending do not
  // restart it.
  const bool was_pending = decoder_->pending();
  decode(*decoder_, std::string_view(bytes, count));
  if (decoder_->pending() && !was_pending) pending_since_ = now_ms();
}

void FdKeySource::read_some(bool block, bool input) {
  const bool reading = input && !input_ended();
  // poll skips a negative descriptor, so an ended input cannot make it return at once while wakes
  // are still heard.
  pollfd fds[2] = {{reading ? fd_ : -1, POLLIN, 0}, {wake_fd_, POLLIN, 0}};
  const nfds_t nfds = wake_fd_ >= 0 ? 2 : 1;
  if (!reading && nfds == 1) return;
  int timeout = 0;
  if (block) {
    timeout = -1;
    if (decoder_->pending()) {
      // Begun 10 ms ago with a 25 ms limit, a sequence leaves poll 15 ms.
      const long long left = esc_wait_ms_ - (now_ms() - pending_since_);
      timeout = left > 0 ? static_cast<int>(left) : 0;
    }
  }
  const int ready = ::poll(fds, nfds, timeout);
  if (ready < 0) return;  // EINTR: the caller looks again
  if (nfds == 2 && (fds[1].revents & POLLIN) != 0) {
    char drain[64];
    while (::read(wake_fd_, drain, sizeof drain) > 0) {
    }
    note_wake();
  }
  if (reading && (fds[0].revents & (POLLIN | POLLHUP | POLLERR | POLLNVAL)) != 0) {
    char bytes[4096];
    const ssize_t n = ::read(fd_, bytes, sizeof bytes);
    if (n > 0) {
      take_in(bytes, static_cast<std::size_t>(n));
    } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
      end_input();
    }
  }
  if (decoder_->pending() && (input_ended() || now_ms() - pending_since_ >= esc_wait_ms_)) flush(*decoder_);
}

}  // namespace sumcheck
