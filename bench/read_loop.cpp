// The one-thread read limit: every named file read through once with a
// 256 KiB buffer and nothing done with the bytes. The yardstick of the
// whole-run benchmark.

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
  // Page-aligned: a copy into an unaligned buffer runs several times slower
  // on some processors, and would flatter whatever is compared with it.
  constexpr std::size_t kSize = 256 * 1024;
  auto* buffer = static_cast<char*>(std::aligned_alloc(4096, kSize));
  unsigned long long total = 0;
  for (int i = 1; i < argc; ++i) {
    const int fd = ::open(argv[i], O_RDONLY);
    if (fd < 0) {
      std::perror(argv[i]);
      return 1;
    }
    ssize_t n;
    while ((n = ::read(fd, buffer, kSize)) > 0) total += static_cast<unsigned long long>(n);
    ::close(fd);
  }
  std::free(buffer);
  return total == 0 ? 1 : 0;
}
