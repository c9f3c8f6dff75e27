// For the end-to-end tests: a program that holds a file open as another
// program of the user would, until its standard input ends.
//   hold_file FILE exclusive        opened for reading, shared with no one
//   hold_file FILE no-read-sharing  opened for writing, shared for writing
//                                   and deleting but not for reading
// It prints "held" once the file is open; status 1 when it cannot open it.
#include <windows.h>

#include <cstdio>
#include <cwchar>

int wmain(int argc, wchar_t** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: hold_file FILE exclusive|no-read-sharing\n");
    return 2;
  }
  const bool exclusive = std::wcscmp(argv[2], L"exclusive") == 0;
  const HANDLE file =
      ::CreateFileW(argv[1], exclusive ? GENERIC_READ : GENERIC_WRITE,
                    exclusive ? 0 : FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    std::fprintf(stderr, "hold_file: cannot open it (error %lu)\n",
                 static_cast<unsigned long>(::GetLastError()));
    return 1;
  }
  std::printf("held\n");
  std::fflush(stdout);
  char bytes[64];
  DWORD n = 0;
  while (::ReadFile(::GetStdHandle(STD_INPUT_HANDLE), bytes, sizeof bytes, &n, nullptr) && n > 0) {
  }
  ::CloseHandle(file);
  return 0;
}
