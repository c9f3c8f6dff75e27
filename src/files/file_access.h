// What the system needs of a file system: read-only files by name.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

namespace sumcheck {

enum class FileError {
  None,
  NotFound,      // no such file, or not a regular file any more
  AccessDenied,  // permissions, read-only media refusing, a bad name
  InUse,         // there, but held by another program that lets no one read it
  TooManyFiles,  // no file handle free, in the process or the system
  DeviceError,   // the device failed
};

// Which file a name led to, and how it stood then. Two opens of a name met
// the same file unchanged when their identities are equal: the same file
// on the same device (a file renamed over the name is another file), of
// the same size, last modified at the same time and last changed at the
// same time. The modification time is the file's to set (`cp -p` and
// `touch -r` set it back); the change time is the system's alone, which
// every write, and every setting of the other times, moves on.
struct FileIdentity {
  std::uint64_t device = 0;   // the device or volume
  std::uint64_t file = 0;     // the file on it (inode number, file ID)
  std::int64_t size = 0;      // in bytes
  std::int64_t modified = 0;  // the last modification, in the platform's finest unit
  std::int64_t changed = 0;   // the last change of its data or attributes, in the same unit
  friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

class OpenFile {
 public:
  virtual ~OpenFile() = default;  // closes the file
  // The file as it stood when it was opened.
  virtual FileIdentity identity() const = 0;
  // Its size in bytes then.
  std::int64_t size() const { return identity().size; }
  struct ReadResult {
    std::size_t count = 0;              // bytes read from `position` on
    FileError error = FileError::None;  // why reading stopped before the end
  };
  // Fills `buffer` from `position` on. Fewer bytes than asked with no error
  // means the file ends there. May be called from several threads at once.
  virtual ReadResult read_at(std::int64_t position, std::span<std::byte> buffer) = 0;
  // True when most of the file is not in the system's memory, so that
  // reading it waits for its device: such a file is best read in order, as
  // the system reads ahead of a reader that goes on where it left off.
  // False when the system cannot tell.
  virtual bool mostly_uncached() const { return false; }
};

class FileAccess {
 public:
  virtual ~FileAccess() = default;
  // The presence test: the name can be opened for reading and is a regular
  // file (or a link to one); `found` is then the file it names. Otherwise
  // `error` says why not: a missing file, no handle free to tell
  // (TooManyFiles), or a file held by another program (InUse). Leaves
  // nothing open: the open, then its close.
  virtual bool present(std::string_view name, FileIdentity& found, FileError& error) {
    const std::unique_ptr<OpenFile> file = open_read(name, error);
    if (!file) return false;
    found = file->identity();
    return true;
  }
  // Opens the name read-only for reading at byte offsets; only a regular
  // file (or a link to one) opens.
  virtual std::unique_ptr<OpenFile> open_read(std::string_view name, FileError& error) = 0;
};

// The components of a name that stands for a file in a folder below the
// one names are looked up in ("docs/en/README.TXT"): separated by "/", and
// where `backslash_too`, by "\\" as well. False, and no component, for a name
// that could lead anywhere else: an absolute one, or one with an empty,
// "." or ".." component.
bool relative_components(std::string_view name, bool backslash_too, std::vector<std::string_view>& parts);

// The running program's own file, read-only; null (and `error` says why)
// when the system does not hand it out.
std::unique_ptr<OpenFile> open_own_program(FileError& error);

}  // namespace sumcheck
