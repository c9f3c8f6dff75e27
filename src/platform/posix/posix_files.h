// The file system through POSIX descriptors: read-only opens, pread.
#pragma once

#include <string>

#include "ports/file_access.h"

namespace sumcheck {

class PosixFileAccess : public FileAccess {
 public:
  // Names are looked up in `directory` (the current one by default).
  explicit PosixFileAccess(std::string directory = ".");

  bool present(std::string_view name) override;
  std::unique_ptr<OpenFile> open_read(std::string_view name, FileError& error) override;

  // The path that a manifest name stands for: the name itself when such an
  // entry exists, else a directory entry equal to it ignoring ASCII case (a
  // regular file, or a link to one, before any other kind).
  std::string resolve(std::string_view name) const;

 private:
  std::string directory_;
};

FileError file_error_of(int errno_value);

}  // namespace sumcheck
