// The file system through POSIX descriptors: read-only opens, pread.
#pragma once

#include <string>

#include "files/file_access.h"

namespace sumcheck {

class PosixFileAccess : public FileAccess {
 public:
  // Names are looked up in `directory` (the current one by default).
  explicit PosixFileAccess(std::string directory = ".");

  std::unique_ptr<OpenFile> open_read(std::string_view name, FileError& error) override;

  // The path that a manifest name stands for: the name itself when such an
  // entry exists, else the directory entry equal to it ignoring ASCII case
  // that comes first in byte order of the names, a regular file (or a link
  // to one) before any other kind. Sets `error` to TooManyFiles when no
  // handle was free to list the directory.
  std::string resolve(std::string_view name, FileError& error) const;

 private:
  std::string directory_;
};

FileError file_error_of(int errno_value);

}  // namespace sumcheck
