#include "files/file_access_win32.h"

#include <utility>

#include "os/unique_handle_win32.h"
#include "os/wide_text_win32.h"

namespace sumcheck {

namespace {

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
  FILE_BASIC_INFO times{};
  if (::GetFileType(h.get()) != FILE_TYPE_DISK || !::GetFileInformationByHandle(h.get(), &info) ||
      (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    error = FileError::NotFound;
    return {};
  }
  if (!::GetFileInformationByHandleEx(h.get(), FileBasicInfo, &times, sizeof times)) {
    // A file system that keeps no change time: the last write alone.
    times = FILE_BASIC_INFO{};
    times.LastWriteTime.LowPart = info.ftLastWriteTime.dwLowDateTime;
    times.LastWriteTime.HighPart = static_cast<LONG>(info.ftLastWriteTime.dwHighDateTime);
  }
  identity = identity_of(info, times);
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

std::unique_ptr<OpenFile> Win32FileAccess::open_read(std::string_view name, FileError& error) {
  error = FileError::None;
  FileIdentity identity;
  UniqueHandle h = open_regular(path_of(directory_, name), identity, error);
  if (!h) return nullptr;
  return std::make_unique<Win32File>(std::move(h), identity);
}

}  // namespace sumcheck
