#include "print/cups_library_posix.h"

#include <dlfcn.h>

namespace sumcheck {

namespace {

// Its name as a program linked against it would ask for it.
constexpr const char* kLibraryName = "libcups.so.2";

const CupsLibrary* load() {
  void* handle = ::dlopen(kLibraryName, RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) return nullptr;
  static CupsLibrary library;
  bool complete = true;
#define SUMCHECK_CUPS_LOOKUP(name)                                            \
  library.name = reinterpret_cast<decltype(&::name)>(::dlsym(handle, #name)); \
  complete = complete && library.name != nullptr;
  SUMCHECK_CUPS_FUNCTIONS(SUMCHECK_CUPS_LOOKUP)
#undef SUMCHECK_CUPS_LOOKUP
  // The library stays loaded for the rest of the run.
  return complete ? &library : nullptr;
}

}  // namespace

const CupsLibrary* cups_library() {
  static const CupsLibrary* const library = load();
  return library;
}

}  // namespace sumcheck
