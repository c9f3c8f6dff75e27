#include "files/file_access_win32.h"

#include <algorithm>
#include <string_view>
#include <utility>
#include <vector>

#include "os/unique_handle_win32.h"
#include "os/wide_text_win32.h"

namespace sumcheck {

namespace {

// The identity of the open file `h` that `info` describes, its times from
// the basic information (a file system that keeps no change time: the
// last write alone).
FileIdentity identity_of(HANDLE h, const BY_HANDLE_FILE_INFORMATION& info) {
  FILE_BASIC_INFO times{};
  if (!::GetFileInformationByHandleEx(h, FileBasicInfo, &times, sizeof times)) {
    times = FILE_BASIC_INFO{};
    times.LastWriteTime.LowPart = info.ftLastWriteTime.dwLowDateTime;
    times.LastWriteTime.HighPart = static_cast<LONG>(info.ftLastWriteTime.dwHighDateTime);
  }
  return sumcheck::identity_of(info, times);
}

class Win32File : public OpenFile {
 public:
  Win32File(UniqueHandle handle, const FileIdentity& identity)
      : handle_(std::move(handle)), identity_(identity) {}

  FileIdentity identity() const override { return identity_; }

  // Each read names its own offset, so reads from several threads never
  // share a file position.
  ReadResult read_at(std::int64_t position, std::span<std::byte> buffer) override {
    ReadResult result;
    while (result.count < buffer.size()) {
      const auto at = static_cast<ULONGLONG>(position) + result.count;
      OVERLAPPED where{};
      where.Offset = static_cast<DWORD>(at & 0xFFFFFFFFu);
      where.OffsetHigh = static_cast<DWORD>(at >> 32);
      const std::size_t left = buffer.size() - result.count;
      const DWORD ask = left > (1u << 30) ? (1u << 30) : static_cast<DWORD>(left);
      DWORD got = 0;
      if (!::ReadFile(handle_.get(), buffer.data() + result.count, ask, &got, &where)) {
        const DWORD e = ::GetLastError();
        // A range that another program has locked is refused, not a fault of
        // the device (Windows tells it; Wine locks no range against reads).
        if (e != ERROR_HANDLE_EOF) {
          result.error = file_error_of(e) == FileError::InUse ? FileError::InUse : FileError::DeviceError;
        }
        break;
      }
      if (got == 0) break;  // the end of the file
      result.count += got;
    }
    return result;
  }

 private:
  UniqueHandle handle_;
  FileIdentity identity_;
};

// Opens `path` read-only; anything but a regular file counts as not found.
UniqueHandle open_regular(const std::wstring& path, FileIdentity& identity, FileError& error) {
  UniqueHandle h(::CreateFileW(path.c_str(), GENERIC_READ,
                               FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                               FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!h) {
    const DWORD e = ::GetLastError();
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    const bool directory =
        attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    error = directory ? FileError::NotFound : file_error_of(e);
    return {};
  }
  BY_HANDLE_FILE_INFORMATION info{};
  if (::GetFileType(h.get()) != FILE_TYPE_DISK || !::GetFileInformationByHandle(h.get(), &info) ||
      (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    error = FileError::NotFound;
    return {};
  }
  identity = identity_of(h.get(), info);
  return h;
}

}  // namespace

FileIdentity identity_of(const BY_HANDLE_FILE_INFORMATION& info, const FILE_BASIC_INFO& times) {
  auto joined = [](DWORD high, DWORD low) { return (static_cast<std::uint64_t>(high) << 32) | low; };
  return {.device = info.dwVolumeSerialNumber,
          .file = joined(info.nFileIndexHigh, info.nFileIndexLow),
          .size = static_cast<std::int64_t>(joined(info.nFileSizeHigh, info.nFileSizeLow)),
          .modified = times.LastWriteTime.QuadPart,
          .changed = times.ChangeTime.QuadPart};
}

FileError file_error_of(DWORD error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
    case ERROR_DIRECTORY: return FileError::NotFound;
    // No handle, or nothing to make one of: nothing is known of the file.
    case ERROR_TOO_MANY_OPEN_FILES:
    case ERROR_NO_SYSTEM_RESOURCES:
    case ERROR_NOT_ENOUGH_QUOTA:
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY: return FileError::TooManyFiles;
    case ERROR_NOT_READY:
    case ERROR_CRC:
    case ERROR_SECTOR_NOT_FOUND:
    case ERROR_READ_FAULT:
    case ERROR_GEN_FAILURE:
    case ERROR_IO_DEVICE:
    case ERROR_DEV_NOT_EXIST:
    case ERROR_UNEXP_NET_ERR:
    case ERROR_NETNAME_DELETED: return FileError::DeviceError;
    // Another program holds the file and shares it with no reader.
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION: return FileError::InUse;
    default: return FileError::AccessDenied;  // access, write protection, a bad name
  }
}

Win32FileAccess::Win32FileAccess(std::string directory) : directory_(std::move(directory)) {}

namespace {

std::wstring path_of(const std::string& directory, std::string_view name) {
  std::string path = directory;
  if (!path.empty() && path.back() != '\\' && path.back() != '/') path += '\\';
  path += name;
  return widen(path, CP_ACP);
}

}  // namespace

bool Win32FileAccess::hold_folders(const std::vector<std::string_view>& parts, std::string& path,
                                   FileError& error) {
  std::string key;
  for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
    key += parts[i];
    key += '/';
  }
  const auto held =
      std::find_if(folders_.begin(), folders_.end(), [&](const Folders& f) { return f.key == key; });
  if (held != folders_.end()) {
    // Held open, none of them has been renamed or removed since.
    std::rotate(folders_.begin(), held, held + 1);
    path = folders_.front().path;
    return true;
  }
  // Each folder on the way is opened in turn and must be one, not a link or
  // a junction that could lead elsewhere, and is held open without leave to
  // rename or remove it: nothing on the way can be swapped for another.
  Folders chain;
  chain.key = key;
  for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
    chain.path += parts[i];
    UniqueHandle folder(::CreateFileW(path_of(directory_, chain.path).c_str(), FILE_READ_ATTRIBUTES,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                      FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!folder) {
      error = file_error_of(::GetLastError());
      return false;
    }
    BY_HANDLE_FILE_INFORMATION info{};
    if (!::GetFileInformationByHandle(folder.get(), &info) ||
        (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0 ||
        (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
      error = FileError::NotFound;
      return false;
    }
    chain.held.push_back(std::move(folder));
    chain.path += '\\';
  }
  path = chain.path;
  folders_.insert(folders_.begin(), std::move(chain));
  if (folders_.size() > kFoldersHeld) folders_.pop_back();
  return true;
}

std::unique_ptr<OpenFile> Win32FileAccess::open_read(std::string_view name, FileError& error) {
  error = FileError::None;
  std::string joined;
  if (name.find_first_of("/\\") != std::string_view::npos) {
    // A file in a folder below. Nothing the name says leads out of the
    // directory.
    std::vector<std::string_view> parts;
    if (!relative_components(name, true, parts) || name.find(':') != std::string_view::npos) {
      error = FileError::NotFound;
      return nullptr;
    }
    bool held = hold_folders(parts, joined, error);
    if (!held && error == FileError::TooManyFiles && !folders_.empty()) {
      folders_.clear();  // the folders held may be what leaves no handle free
      error = FileError::None;
      held = hold_folders(parts, joined, error);
    }
    if (!held) return nullptr;
    joined += parts.back();
    name = joined;
  }
  FileIdentity identity;
  UniqueHandle h = open_regular(path_of(directory_, name), identity, error);
  if (!h && error == FileError::TooManyFiles && !folders_.empty()) {
    folders_.clear();
    error = FileError::None;
    return open_read(name, error);
  }
  if (!h) return nullptr;
  return std::make_unique<Win32File>(std::move(h), identity);
}

}  // namespace sumcheck

namespace sumcheck {

std::unique_ptr<OpenFile> open_own_program(FileError& error) {
  error = FileError::None;
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = ::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (n == 0) {
      error = file_error_of(::GetLastError());
      return nullptr;
    }
    if (n < path.size()) {
      path.resize(n);
      break;
    }
    path.resize(path.size() * 2);
  }
  UniqueHandle h(::CreateFileW(path.c_str(), GENERIC_READ,
                               FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                               FILE_ATTRIBUTE_NORMAL, nullptr));
  BY_HANDLE_FILE_INFORMATION info{};
  if (!h || !::GetFileInformationByHandle(h.get(), &info)) {
    error = file_error_of(::GetLastError());
    return nullptr;
  }
  const FileIdentity identity = identity_of(h.get(), info);
  return std::make_unique<Win32File>(std::move(h), identity);
}

}  // namespace sumcheck
