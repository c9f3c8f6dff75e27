// The file system through Win32 handles: read-only opens that let other
// programs read, write and delete; positional reads.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>
#include <vector>

#include "files/file_access.h"
#include "os/unique_handle_win32.h"

namespace sumcheck {

class Win32FileAccess : public FileAccess {
 public:
  // Names are looked up in `directory` (the current one when empty). Names
  // match ignoring letter case, as the file systems of Windows do.
  explicit Win32FileAccess(std::string directory = {});

  // Only a regular file opens, and so is present: a directory, a device
  // (CON, NUL, PRN, AUX, COM1, LPT1...) or a pipe under the name counts as
  // missing.
  std::unique_ptr<OpenFile> open_read(std::string_view name, FileError& error) override;

 private:
  // The path below the directory of the folders of `parts` (each followed
  // by a backslash), opened in turn and held; false (and `error`) when one
  // cannot be.
  bool hold_folders(const std::vector<std::string_view>& parts, std::string& path, FileError& error);

  std::string directory_;
  // The folders of the names opened last, the newest first, each held open
  // so that none can be renamed or removed while it serves: names in
  // manifest order mostly share the folders of the name before.
  struct Folders {
    std::string key;   // the folders as the name gives them, each followed by "/"
    std::string path;  // the same below the directory, each followed by a backslash
    std::vector<UniqueHandle> held;
  };
  static constexpr std::size_t kFoldersHeld = 4;
  std::vector<Folders> folders_;
};

FileError file_error_of(DWORD error);

// The identity of an open file from what its handle tells: the volume, the
// file ID and the size, and of its four times the last write and the last
// change (in 100 ns units), never the creation or the last access.
FileIdentity identity_of(const BY_HANDLE_FILE_INFORMATION& info, const FILE_BASIC_INFO& times);

}  // namespace sumcheck
