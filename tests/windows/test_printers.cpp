// For the end-to-end tests: printers of the Wine prefix's spooler.
//   test_printers add NAME UNIX-PATH    a printer whose port is that path
//   test_printers default NAME          the default printer
//   test_printers delete NAME
#include <cstdio>
#include <string>

#include "windows_printers.h"

int wmain(int argc, wchar_t** argv) {
  using namespace sumcheck;
  const std::wstring command = argc > 1 ? argv[1] : L"";
  if (command == L"add" && argc == 4) return add_test_printer(argv[2], argv[3]) ? 0 : 1;
  if (command == L"default" && argc == 3) return ::SetDefaultPrinterW(argv[2]) ? 0 : 1;
  if (command == L"delete" && argc == 3) {
    delete_test_printer(argv[2]);
    return 0;
  }
  std::fprintf(stderr, "usage: test_printers add NAME PORT | default NAME | delete NAME\n");
  return 2;
}
