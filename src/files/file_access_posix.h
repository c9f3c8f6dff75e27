// The file system through POSIX descriptors: read-only opens, pread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "files/file_access.h"
#include "os/unique_fd_posix.h"

namespace sumcheck {

class PosixFileAccess : public FileAccess {
 public:
  // Names are looked up in `directory` (the current one by default).
  explicit PosixFileAccess(std::string directory = ".");

  // A name with "/" is a file in a folder below the directory: each
  // component is matched as a name in the directory itself is (resolve),
  // and the folders are opened one below the other, never through a link.
  // A name that would lead out of the directory (absolute, or with an
  // empty, "." or ".." component) names nothing.
  std::unique_ptr<OpenFile> open_read(std::string_view name, FileError& error) override;

  // The path that a manifest name stands for: the name itself when such an
  // entry exists, else the directory entry equal to it ignoring ASCII case
  // that comes first in byte order of the names, a regular file (or a link
  // to one) before any other kind. Sets `error` to TooManyFiles when no
  // handle was free to list the directory.
  std::string resolve(std::string_view name, FileError& error) const;

 private:
  std::unique_ptr<OpenFile> open_nested(const std::vector<std::string_view>& parts, FileError& error);
  // The folder that holds the last of `parts`, open; -1 (and `error`) when
  // it cannot be opened. The descriptor stays with folders_.
  int open_folder(const std::vector<std::string_view>& parts, FileError& error);

  std::string directory_;
  // The folders opened last, the newest first: names in manifest order
  // mostly share the folder of the name before.
  struct Folder {
    std::string key;   // the folders as the name gives them, each followed by "/"
    std::string path;  // the folders as they were found, below directory_
    UniqueFd fd;
    std::uint64_t device = 0, inode = 0;
  };
  static constexpr std::size_t kFoldersHeld = 4;
  std::vector<Folder> folders_;
};

FileError file_error_of(int errno_value);

}  // namespace sumcheck
