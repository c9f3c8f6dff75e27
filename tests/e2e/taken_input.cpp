// Preloaded into the program by the tests (LD_PRELOAD): keys that a poll
// of the terminal found are taken by another reader before it returns,
// as a shell takes what was typed at it while the program was stopped just
// after such a poll.
//   TAKEN_INPUT=path  once the file exists, the next poll that finds a
//                     terminal readable has its bytes taken; the file is
//                     removed then.
#include <dlfcn.h>
#include <poll.h>
#include <unistd.h>

#include <cstdlib>

extern "C" int poll(struct pollfd* fds, nfds_t count, int timeout) {
  using PollFn = int (*)(struct pollfd*, nfds_t, int);
  static const auto real = reinterpret_cast<PollFn>(::dlsym(RTLD_NEXT, "poll"));
  const int ready = real(fds, count, timeout);
  const char* trigger = std::getenv("TAKEN_INPUT");
  if (ready <= 0 || trigger == nullptr) return ready;
  for (nfds_t i = 0; i < count; ++i) {
    if (fds[i].revents == POLLIN && ::isatty(fds[i].fd) == 1 && ::unlink(trigger) == 0) {
      char bytes[4096];
      [[maybe_unused]] const ssize_t n = ::read(fds[i].fd, bytes, sizeof bytes);
    }
  }
  return ready;
}
