#include "files/file_access_posix.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <strings.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>
#include <utility>

#include "os/unique_fd_posix.h"

namespace sumcheck {

namespace {

// Opening with O_NONBLOCK keeps a FIFO from blocking; O_NOCTTY keeps a
// terminal under a manifest name from becoming ours.
constexpr int kOpenFlags = O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;

// Linux 6.5's cachestat, which the C library's headers may not know yet.
#if defined(__linux__) && !defined(SYS_cachestat) && (defined(__x86_64__) || defined(__aarch64__))
#define SYS_cachestat 451
#endif

// A read interrupted this many times in a row, with no byte read between,
// has a device that fails it (a file system that answers EINTR for ever).
constexpr int kMostInterruptions = 100;

FileIdentity identity_of(const struct stat& st) {
  return {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino),
          static_cast<std::int64_t>(st.st_size),
          static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec,
          static_cast<std::int64_t>(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec};
}

class PosixFile : public OpenFile {
 public:
  PosixFile(UniqueFd fd, const FileIdentity& identity) : fd_(std::move(fd)), identity_(identity) {}

  FileIdentity identity() const override { return identity_; }

  bool mostly_uncached() const override {
#if defined(__linux__) && defined(SYS_cachestat)
    // How much of its start is in the page cache (Linux 6.5 on): the pages
    // of a whole file take the kernel as long to count as they take to copy.
    constexpr std::int64_t kSample = std::int64_t{1} << 20;
    struct {
      std::uint64_t offset, length;
    } range{0, static_cast<std::uint64_t>(std::min(identity_.size, kSample))};
    struct {
      std::uint64_t cached, dirty, writeback, evicted, recently_evicted;
    } pages{};
    if (range.length == 0 || ::syscall(SYS_cachestat, fd_.get(), &range, &pages, 0) != 0) return false;
    static const std::int64_t page = ::sysconf(_SC_PAGESIZE);
    const auto sampled =
        (range.length + static_cast<std::uint64_t>(page) - 1) / static_cast<std::uint64_t>(page);
    return pages.cached < sampled / 2;
#else
    return false;
#endif
  }

  ReadResult read_at(std::int64_t position, std::span<std::byte> buffer) override {
    ReadResult result;
    int interrupted = 0;
    while (result.count < buffer.size()) {
      const ssize_t n = ::pread(fd_.get(), buffer.data() + result.count, buffer.size() - result.count,
                                static_cast<off_t>(position + static_cast<std::int64_t>(result.count)));
      if (n > 0) {
        result.count += static_cast<std::size_t>(n);
        interrupted = 0;
      } else if (n == 0) {
        break;  // the end of the file
      } else if (errno != EINTR || ++interrupted == kMostInterruptions) {
        result.error = FileError::DeviceError;
        break;
      }
    }
    return result;
  }

 private:
  UniqueFd fd_;
  FileIdentity identity_;
};

// Opens `path` read-only; a file that is not regular counts as not found.
UniqueFd open_regular(const std::string& path, FileIdentity& identity, FileError& error) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) {
    error = file_error_of(errno);
    return {};
  }
  if (!S_ISREG(st.st_mode)) {
    error = FileError::NotFound;
    return {};
  }
  UniqueFd fd(::open(path.c_str(), kOpenFlags));
  if (!fd) {
    error = file_error_of(errno);
    return {};
  }
  if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) {
    error = FileError::NotFound;
    return {};
  }
  identity = identity_of(st);
  return fd;
}

// Of the entries of `listing` equal to `name` ignoring ASCII case, the
// first in byte order of those `of_kind` takes (the kind of file wanted),
// else the first in byte order of the rest: the same one whatever order the
// folder lists them in. Empty when none is equal.
std::string best_match(DIR* listing, const std::string& name,
                       const std::function<bool(const char*)>& of_kind) {
  std::string wanted, other;
  while (const dirent* e = ::readdir(listing)) {
    if (::strcasecmp(e->d_name, name.c_str()) != 0) continue;
    std::string& best = of_kind(e->d_name) ? wanted : other;
    if (best.empty() || std::strcmp(e->d_name, best.c_str()) < 0) best = e->d_name;
  }
  return wanted.empty() ? other : wanted;
}

}  // namespace

FileError file_error_of(int errno_value) {
  switch (errno_value) {
    case ENOENT:
    case ENOTDIR:
    case ELOOP: return FileError::NotFound;
    case EMFILE:
    case ENFILE: return FileError::TooManyFiles;
    case EIO:
    case ENXIO:
    case ENODEV: return FileError::DeviceError;
    default: return FileError::AccessDenied;
  }
}

PosixFileAccess::PosixFileAccess(std::string directory) : directory_(std::move(directory)) {}

std::string PosixFileAccess::resolve(std::string_view name, FileError& error) const {
  const std::string prefix = directory_ == "." ? std::string() : directory_ + "/";
  std::string exact = prefix + std::string(name);
  struct stat st {};
  if (name.empty() || name.find('/') != std::string_view::npos || ::lstat(exact.c_str(), &st) == 0 ||
      errno != ENOENT) {
    return exact;
  }
  const UniqueDir dir(::opendir(directory_.c_str()));
  if (!dir) {
    // With no handle free to list the folder, nothing is known of the name.
    if (file_error_of(errno) == FileError::TooManyFiles) error = FileError::TooManyFiles;
    return exact;
  }
  const std::string found = best_match(dir.get(), std::string(name), [&](const char* entry) {
    return ::stat((prefix + entry).c_str(), &st) == 0 && S_ISREG(st.st_mode);
  });
  return found.empty() ? exact : prefix + found;
}

namespace {

// The entry of the open folder `dir` that `component` stands for, matched
// as a name in the folder itself is (PosixFileAccess::resolve): itself when
// such an entry exists, else the first in byte order of those equal to it
// ignoring ASCII case, one of the kind wanted (a folder, not a link to one;
// or a regular file, or a link to one) before any other.
std::string resolve_in(int dir, const std::string& component, bool folder, FileError& error) {
  struct stat st {};
  if (::fstatat(dir, component.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 || errno != ENOENT) return component;
  UniqueFd listing_fd(::openat(dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!listing_fd) {
    if (file_error_of(errno) == FileError::TooManyFiles) error = FileError::TooManyFiles;
    return component;
  }
  const UniqueDir listing(::fdopendir(listing_fd.get()));
  if (!listing) {
    if (file_error_of(errno) == FileError::TooManyFiles) error = FileError::TooManyFiles;
    return component;
  }
  static_cast<void>(listing_fd.release());  // the listing owns it now
  const std::string found = best_match(listing.get(), component, [&](const char* entry) {
    return folder ? ::fstatat(dir, entry, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode)
                  : ::fstatat(dir, entry, &st, 0) == 0 && S_ISREG(st.st_mode);
  });
  return found.empty() ? component : found;
}

}  // namespace

int PosixFileAccess::open_folder(const std::vector<std::string_view>& parts, FileError& error) {
  std::string key;
  for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
    key += parts[i];
    key += '/';
  }
  // A folder opened for an earlier name serves while its path still leads
  // to it; a folder replaced or moved since is opened afresh.
  const auto held =
      std::find_if(folders_.begin(), folders_.end(), [&](const Folder& f) { return f.key == key; });
  if (held != folders_.end()) {
    struct stat st {};
    if (::stat((directory_ + "/" + held->path).c_str(), &st) == 0 && S_ISDIR(st.st_mode) &&
        static_cast<std::uint64_t>(st.st_dev) == held->device &&
        static_cast<std::uint64_t>(st.st_ino) == held->inode) {
      std::rotate(folders_.begin(), held, held + 1);
      return folders_.front().fd.get();
    }
    folders_.erase(held);
  }
  // Folder by folder from the one names are looked up in, each opened below
  // the one before and never through a link: nothing the name says, and no
  // link in a folder on its way, leads out of that folder.
  Folder folder;
  folder.key = key;
  folder.fd = UniqueFd(::open(directory_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!folder.fd) {
    error = file_error_of(errno);
    return -1;
  }
  for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
    const std::string name = resolve_in(folder.fd.get(), std::string(parts[i]), true, error);
    if (error != FileError::None) return -1;
    UniqueFd next(::openat(folder.fd.get(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!next) {
      error = file_error_of(errno);
      return -1;
    }
    folder.fd = std::move(next);
    folder.path += (folder.path.empty() ? "" : "/") + name;
  }
  struct stat st {};
  if (::fstat(folder.fd.get(), &st) != 0) {
    error = file_error_of(errno);
    return -1;
  }
  folder.device = static_cast<std::uint64_t>(st.st_dev);
  folder.inode = static_cast<std::uint64_t>(st.st_ino);
  folders_.insert(folders_.begin(), std::move(folder));
  if (folders_.size() > kFoldersHeld) folders_.pop_back();
  return folders_.front().fd.get();
}

std::unique_ptr<OpenFile> PosixFileAccess::open_nested(const std::vector<std::string_view>& parts,
                                                       FileError& error) {
  int dir = open_folder(parts, error);
  if (dir < 0 && error == FileError::TooManyFiles && !folders_.empty()) {
    // The folders held may be what leaves no handle free.
    folders_.clear();
    error = FileError::None;
    dir = open_folder(parts, error);
  }
  if (dir < 0) return nullptr;
  // The file itself as a name in the folder is: a link to a regular file
  // counts as one. The name as it stands is looked at first, which
  // resolve_in would do too.
  std::string leaf(parts.back());
  struct stat st {};
  if (::fstatat(dir, leaf.c_str(), &st, 0) != 0) {
    leaf = resolve_in(dir, leaf, false, error);
    if (error != FileError::None) return nullptr;
    if (::fstatat(dir, leaf.c_str(), &st, 0) != 0) {
      error = file_error_of(errno);
      return nullptr;
    }
  }
  if (!S_ISREG(st.st_mode)) {
    error = FileError::NotFound;
    return nullptr;
  }
  UniqueFd fd(::openat(dir, leaf.c_str(), kOpenFlags));
  if (!fd) {
    error = file_error_of(errno);
    if (error == FileError::TooManyFiles && !folders_.empty()) {
      folders_.clear();
      error = FileError::None;
      return open_nested(parts, error);
    }
    return nullptr;
  }
  if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) {
    error = FileError::NotFound;
    return nullptr;
  }
  return std::make_unique<PosixFile>(std::move(fd), identity_of(st));
}

std::unique_ptr<OpenFile> PosixFileAccess::open_read(std::string_view name, FileError& error) {
  error = FileError::None;
  if (name.find('/') != std::string_view::npos) {
    std::vector<std::string_view> parts;
    if (!relative_components(name, false, parts)) {
      error = FileError::NotFound;  // a name that leads out of the folder names nothing in it
      return nullptr;
    }
    return open_nested(parts, error);
  }
  const std::string path = resolve(name, error);
  if (error != FileError::None) return nullptr;
  FileIdentity identity;
  UniqueFd fd = open_regular(path, identity, error);
  if (!fd) return nullptr;
  return std::make_unique<PosixFile>(std::move(fd), identity);
}

}  // namespace sumcheck

namespace sumcheck {

std::unique_ptr<OpenFile> open_own_program(FileError& error) {
  error = FileError::None;
  UniqueFd fd(::open("/proc/self/exe", O_RDONLY | O_CLOEXEC));
  struct stat st {};
  if (!fd || ::fstat(fd.get(), &st) != 0) {
    error = file_error_of(errno);
    return nullptr;
  }
  return std::make_unique<PosixFile>(std::move(fd), identity_of(st));
}

}  // namespace sumcheck
