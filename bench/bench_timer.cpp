// bench_timer [--stdin FILE] [--stdout FILE] -- COMMAND [ARGS...]
// Runs the command once with the given standard input and output and
// prints its wall time in milliseconds and its peak resident memory in KiB.
// The whole-run benchmark calls it in alternating rounds.

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

int main(int argc, char** argv) {
  std::string in = "/dev/null", out = "/dev/null";
  int i = 1;
  for (; i < argc && std::strcmp(argv[i], "--") != 0; i += 2) {
    if (i + 1 >= argc) break;
    if (std::strcmp(argv[i], "--stdin") == 0) in = argv[i + 1];
    if (std::strcmp(argv[i], "--stdout") == 0) out = argv[i + 1];
  }
  if (i + 1 >= argc) {
    std::fprintf(stderr, "usage: bench_timer [--stdin FILE] [--stdout FILE|tty] -- COMMAND [ARGS...]\n");
    return 2;
  }
  timespec start{}, end{};
  clock_gettime(CLOCK_MONOTONIC, &start);
  const pid_t pid = fork();
  if (pid == 0) {
    const int fd_in = ::open(in.c_str(), O_RDONLY);
    if (fd_in >= 0) ::dup2(fd_in, 0);
    if (out != "tty") {
      const int fd_out = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (fd_out >= 0) ::dup2(fd_out, 1);
    }
    ::execvp(argv[i + 1], argv + i + 1);
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  ::wait4(pid, &status, 0, &usage);
  clock_gettime(CLOCK_MONOTONIC, &end);
  const double ms = static_cast<double>(end.tv_sec - start.tv_sec) * 1e3 +
                    static_cast<double>(end.tv_nsec - start.tv_nsec) / 1e6;
  std::fprintf(stderr, "%.3f %ld\n", ms, usage.ru_maxrss);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}
