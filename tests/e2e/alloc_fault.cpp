// Preloaded into the program by the tests (LD_PRELOAD): one allocation
// fails, as it would when memory runs out there.
//   ALLOC_FAULT="main N"  the Nth operator new after main began throws
//                         std::bad_alloc;
//   ALLOC_FAULT="end N"   the Nth after the program's end (ProgramEnd) was
//                         thrown.
//   ALLOC_FAULT_LOG=path  gets "fired" when it throws.
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>
#include <typeinfo>

namespace {

std::atomic<bool> counting{false};
std::atomic<long> seen{0};
long fail_at = 0;
bool after_end = false;

using NewFn = void* (*)(std::size_t);

void note_fired() {
  const char* path = std::getenv("ALLOC_FAULT_LOG");
  if (path == nullptr) return;
  const int fd = ::open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (fd < 0) return;
  [[maybe_unused]] const ssize_t n = ::write(fd, "fired\n", 6);
  ::close(fd);
}

void* allocate(std::size_t size, const char* real_name) {
  if (counting.load() && seen.fetch_add(1) + 1 == fail_at) {
    note_fired();
    throw std::bad_alloc();
  }
  static NewFn real_new = reinterpret_cast<NewFn>(::dlsym(RTLD_NEXT, "_Znwm"));
  static NewFn real_new_array = reinterpret_cast<NewFn>(::dlsym(RTLD_NEXT, "_Znam"));
  return (real_name[0] == 'a' ? real_new_array : real_new)(size);
}

using MainFn = int (*)(int, char**, char**);
MainFn real_main = nullptr;

int counted_main(int argc, char** argv, char** envp) {
  if (const char* which = std::getenv("ALLOC_FAULT")) {
    after_end = std::strncmp(which, "end ", 4) == 0;
    const char* number = std::strchr(which, ' ');
    fail_at = number != nullptr ? std::atol(number + 1) : 0;
  }
  counting = !after_end;
  return real_main(argc, argv, envp);
}

}  // namespace

void* operator new(std::size_t size) {
  return allocate(size, "single");
}
void* operator new[](std::size_t size) {
  return allocate(size, "array");
}

// Counting starts when main does: what the loader and the static objects
// allocate before it is not the program's to handle.
extern "C" int __libc_start_main(MainFn main, int argc, char** argv, void (*init)(), void (*fini)(),
                                 void (*rtld_fini)(), void* stack_end) {
  using StartFn = int (*)(MainFn, int, char**, void (*)(), void (*)(), void (*)(), void*);
  real_main = main;
  const auto real = reinterpret_cast<StartFn>(::dlsym(RTLD_NEXT, "__libc_start_main"));
  return real(counted_main, argc, argv, init, fini, rtld_fini, stack_end);
}

extern "C" [[noreturn]] void __cxa_throw(void* object, void* type, void (*destroy)(void*)) {
  using ThrowFn = void (*)(void*, void*, void (*)(void*));
  if (after_end && std::strstr(static_cast<std::type_info*>(type)->name(), "ProgramEnd") != nullptr) {
    counting = true;
  }
  static const auto real = reinterpret_cast<ThrowFn>(::dlsym(RTLD_NEXT, "__cxa_throw"));
  real(object, type, destroy);
  std::abort();
}
