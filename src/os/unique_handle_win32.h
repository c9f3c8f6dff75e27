// The owners of what Windows hands out: a kernel object's handle (a file, a
// device, an event: `UniqueHandle`) and a printer of the spooler opened with
// OpenPrinter (`UniquePrinter`). The only place in the Windows platform that
// closes either.
#pragma once

#include <windows.h>
#include <winspool.h>

#include "os/unique_resource.h"

namespace sumcheck {

// CreateFile fails with INVALID_HANDLE_VALUE, CreateEvent with null: both
// are no handle.
struct HandleTraits {
  using Value = HANDLE;
  static HANDLE none() noexcept { return nullptr; }
  static bool is_none(HANDLE h) noexcept { return h == nullptr || h == INVALID_HANDLE_VALUE; }
  static void close(HANDLE h) noexcept { ::CloseHandle(h); }
};

struct PrinterTraits {
  using Value = HANDLE;
  static HANDLE none() noexcept { return nullptr; }
  static bool is_none(HANDLE h) noexcept { return h == nullptr; }
  static void close(HANDLE h) noexcept { ::ClosePrinter(h); }
};

using UniqueHandle = UniqueResource<HandleTraits>;
using UniquePrinter = UniqueResource<PrinterTraits>;

}  // namespace sumcheck
