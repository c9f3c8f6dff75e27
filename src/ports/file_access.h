// What the system needs of a file system: read-only files by name.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>

namespace sumcheck {

enum class FileError {
  None,
  NotFound,      // no such file, or not a regular file any more
  AccessDenied,  // permissions, read-only media refusing, a bad name
  TooManyFiles,  // no file handle free
  DeviceError,   // the device failed
};

class OpenFile {
 public:
  virtual ~OpenFile() = default;  // closes the file
  // The file's size in bytes.
  virtual std::int64_t size() const = 0;
  struct ReadResult {
    std::size_t count = 0;              // bytes read from `position` on
    FileError error = FileError::None;  // why reading stopped before the end
  };
  // Fills `buffer` from `position` on. Fewer bytes than asked with no error
  // means the file ends there. May be called from several threads at once.
  virtual ReadResult read_at(std::int64_t position, std::span<std::byte> buffer) = 0;
};

class FileAccess {
 public:
  virtual ~FileAccess() = default;
  // The presence test: the name can be opened for reading and is a regular
  // file (or a link to one). Leaves nothing open.
  virtual bool present(std::string_view name) = 0;
  // Opens the name read-only for reading at byte offsets.
  virtual std::unique_ptr<OpenFile> open_read(std::string_view name, FileError& error) = 0;
};

}  // namespace sumcheck
