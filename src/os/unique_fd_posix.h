// The owners of what POSIX hands out: a file descriptor (`UniqueFd`) and
// an open folder listing (`UniqueDir`). The only place in the POSIX
// platform that closes either.
#pragma once

#include <dirent.h>
#include <unistd.h>

#include "os/unique_resource.h"

namespace sumcheck {

struct FdTraits {
  using Value = int;
  static int none() noexcept { return -1; }
  static bool is_none(int fd) noexcept { return fd < 0; }
  // Async-signal-safe: a forked child closes its copies with it. The
  // descriptor is gone whatever close reports (EINTR included), so it is
  // never closed twice.
  static void close(int fd) noexcept { ::close(fd); }
};

struct DirTraits {
  using Value = DIR*;
  static DIR* none() noexcept { return nullptr; }
  static bool is_none(DIR* dir) noexcept { return dir == nullptr; }
  static void close(DIR* dir) noexcept { ::closedir(dir); }
};

using UniqueFd = UniqueResource<FdTraits>;
using UniqueDir = UniqueResource<DirTraits>;

}  // namespace sumcheck
