#include "files/file_access_win32.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "os/unique_handle_win32.h"

namespace sumcheck {
namespace {

bool present(FileAccess& files, std::string_view name) {
  FileIdentity found;
  FileError error = FileError::None;
  return files.present(name, found, error);
}

// A folder of its own under the temp folder, removed at the end.
class Win32Files : public ::testing::Test {
 protected:
  void SetUp() override {
    char base[MAX_PATH];
    ASSERT_GT(::GetTempPathA(MAX_PATH, base), 0u);
    dir_ = std::string(base) + "sumcheck-files-" + std::to_string(::GetCurrentProcessId());
    ASSERT_TRUE(::CreateDirectoryA(dir_.c_str(), nullptr));
  }
  void TearDown() override {
    for (const std::string& f : made_) ::DeleteFileA(f.c_str());
    ::RemoveDirectoryA((dir_ + "\\sub").c_str());
    ::RemoveDirectoryA(dir_.c_str());
  }
  std::string make(const std::string& name, const std::string& bytes) {
    std::string path = dir_ + "\\" + name;
    {
      const UniqueHandle h(::CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
      EXPECT_TRUE(h);
      DWORD written = 0;
      ::WriteFile(h.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    }
    made_.push_back(path);
    return path;
  }
  std::string dir_;
  std::vector<std::string> made_;
};

TEST_F(Win32Files, OnlyRegularFilesArePresentAndNamesIgnoreCase) {
  make("INSTALL.TXT", "hello");
  ASSERT_TRUE(::CreateDirectoryA((dir_ + "\\sub").c_str(), nullptr));
  Win32FileAccess files(dir_);
  const struct {
    const char* name;
    bool present;
  } cases[] = {
      {"INSTALL.TXT", true}, {"install.txt", true}, {"missing.dat", false}, {"sub", false},  {"CON", false},
      {"NUL", false},        {"PRN", false},        {"AUX", false},         {"COM1", false}, {"LPT1", false},
      {"", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(present(files, c.name), c.present);
    FileError error = FileError::None;
    const auto opened = files.open_read(c.name, error);
    EXPECT_EQ(opened != nullptr, c.present);
  }
  FileError error = FileError::None;
  EXPECT_EQ(files.open_read("missing.dat", error), nullptr);
  EXPECT_EQ(error, FileError::NotFound);
  EXPECT_EQ(files.open_read("sub", error), nullptr);
  EXPECT_EQ(error, FileError::NotFound);
  // The device names mean the devices wherever they stand, in the current
  // folder too.
  Win32FileAccess here;
  for (const char* device : {"CON", "NUL", "COM1", "LPT1", "PRN", "AUX"}) {
    SCOPED_TRACE(device);
    EXPECT_FALSE(present(here, device));
  }
}

TEST_F(Win32Files, OpenedReadOnlyWhileOthersReadWriteAndDelete) {
  const std::string path = make("STATION1.DAT", std::string(1000, 'x'));
  // Another program holds it open for writing, sharing it.
  UniqueHandle writer(::CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, 0, nullptr));
  ASSERT_TRUE(writer);
  Win32FileAccess files(dir_);
  FileError error = FileError::None;
  auto file = files.open_read("STATION1.DAT", error);
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(file->size(), 1000);
  // And opens it again for writing while this program reads it.
  UniqueHandle another(::CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                     OPEN_EXISTING, 0, nullptr));
  EXPECT_TRUE(another);
  another.reset();
  writer.reset();
  // A file that is read-only for everyone still opens.
  ASSERT_TRUE(::SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_READONLY));
  file.reset();
  EXPECT_NE(files.open_read("STATION1.DAT", error), nullptr);
  ::SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
}

TEST_F(Win32Files, PositionalReadsFromSeveralThreadsAtOnce) {
  std::string bytes(1 << 20, '\0');
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>((i * 7919) >> 3);
  make("TIDEGRID.DLL", bytes);
  Win32FileAccess files(dir_);
  FileError error = FileError::None;
  auto file = files.open_read("TIDEGRID.DLL", error);
  ASSERT_NE(file, nullptr);
  constexpr int kThreads = 4;
  std::vector<int> wrong(kThreads, 0);
  {
    std::vector<std::jthread> readers;
    readers.reserve(kThreads);
    for (int t = 0; t < kThreads; ++t) {
      readers.emplace_back([&, t] {
        std::vector<std::byte> buffer(4096 + static_cast<std::size_t>(t));
        for (std::int64_t at = t; at < static_cast<std::int64_t>(bytes.size()); at += 4096 * 9) {
          const OpenFile::ReadResult r = file->read_at(at, buffer);
          const std::size_t expect = std::min(buffer.size(), bytes.size() - static_cast<std::size_t>(at));
          if (r.error != FileError::None || r.count != expect ||
              std::memcmp(buffer.data(), bytes.data() + at, r.count) != 0) {
            ++wrong[t];
          }
        }
      });
    }
  }
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(wrong[t], 0) << "thread " << t;
  // At and past the end: no bytes, no error.
  std::vector<std::byte> buffer(10);
  const OpenFile::ReadResult past = file->read_at(static_cast<std::int64_t>(bytes.size()) + 5, buffer);
  EXPECT_EQ(past.count, 0u);
  EXPECT_EQ(past.error, FileError::None);
  const OpenFile::ReadResult tail = file->read_at(static_cast<std::int64_t>(bytes.size()) - 3, buffer);
  EXPECT_EQ(tail.count, 3u);
}

TEST_F(Win32Files, TheIdentityTellsAnotherFileOrAChangeFromTheSameFile) {
  const std::string path = make("STATION2.DAT", "0123456789");
  Win32FileAccess files(dir_);
  FileError error = FileError::None;
  auto opened = files.open_read("STATION2.DAT", error);
  ASSERT_NE(opened, nullptr);
  FileIdentity found;
  ASSERT_TRUE(files.present("STATION2.DAT", found, error));
  EXPECT_EQ(found, opened->identity());
  EXPECT_EQ(found.size, 10);
  // Grown while it is open (it is shared for writing).
  {
    const UniqueHandle h(::CreateFileA(path.c_str(), FILE_APPEND_DATA,
                                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                       OPEN_EXISTING, 0, nullptr));
    ASSERT_TRUE(h);
    DWORD n = 0;
    ::WriteFile(h.get(), "x", 1, &n, nullptr);
  }
  ASSERT_TRUE(files.present("STATION2.DAT", found, error));
  EXPECT_NE(found, opened->identity());
  EXPECT_EQ(found.size, 11);
  // Another file of the same size renamed over it (once nothing holds it
  // open: Wine replaces no file that is open).
  const FileIdentity grown = found;
  opened.reset();
  const std::string other = make("OTHER.TMP", "01234567890");
  ASSERT_TRUE(::MoveFileExA(other.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING));
  ASSERT_TRUE(files.present("STATION2.DAT", found, error));
  EXPECT_EQ(found.size, 11);
  EXPECT_NE(found, grown);
}

// A file that another program holds and lets no one read is there: it is
// in use (error 75 at its presence test), not missing. One held with
// reading shared is present as ever.
TEST_F(Win32Files, AFileHeldWithoutSharingIsInUseNotMissing) {
  const std::string path = make("STATION3.DAT", "0123456789");
  Win32FileAccess files(dir_);
  const struct {
    const char* what;
    DWORD access;
    DWORD share;
    bool present;
  } cases[] = {
      {"opened exclusively", GENERIC_READ, 0, false},
      {"written, sharing only writing and deleting", GENERIC_WRITE, FILE_SHARE_WRITE | FILE_SHARE_DELETE,
       false},
      {"read, sharing only deleting", GENERIC_READ, FILE_SHARE_DELETE, false},
      {"written, sharing reading", GENERIC_WRITE, FILE_SHARE_READ, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const UniqueHandle held(
        ::CreateFileA(path.c_str(), c.access, c.share, nullptr, OPEN_EXISTING, 0, nullptr));
    ASSERT_TRUE(held);
    FileIdentity found;
    FileError error = FileError::None;
    EXPECT_EQ(files.present("STATION3.DAT", found, error), c.present);
    EXPECT_EQ(error, c.present ? FileError::None : FileError::InUse);
    error = FileError::None;
    EXPECT_EQ(files.open_read("station3.dat", error) != nullptr, c.present);
    EXPECT_EQ(error, c.present ? FileError::None : FileError::InUse);
  }
  // Let go, it is present again.
  EXPECT_TRUE(present(files, "STATION3.DAT"));
}

TEST_F(Win32Files, AFileRewrittenInPlaceWithItsTimesSetBackIsChanged) {
  // As a copy that keeps the times does it: the same size, the last write
  // time set back to what it was. Only the change time tells.
  const std::string path = make("STATION3.DAT", "0123456789");
  Win32FileAccess files(dir_);
  FileError error = FileError::None;
  const auto opened = files.open_read("STATION3.DAT", error);
  ASSERT_NE(opened, nullptr);
  const FileIdentity before = opened->identity();
  {
    const UniqueHandle h(::CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE | FILE_WRITE_ATTRIBUTES,
                                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                       OPEN_EXISTING, 0, nullptr));
    ASSERT_TRUE(h);
    FILETIME created{}, accessed{}, written{};
    ASSERT_TRUE(::GetFileTime(h.get(), &created, &accessed, &written));
    ::Sleep(20);
    DWORD n = 0;
    ASSERT_TRUE(::WriteFile(h.get(), "9", 1, &n, nullptr));
    ASSERT_TRUE(::FlushFileBuffers(h.get()));
    ASSERT_TRUE(::SetFileTime(h.get(), &created, &accessed, &written));
  }
  FileIdentity found;
  ASSERT_TRUE(files.present("STATION3.DAT", found, error));
  EXPECT_EQ(found.size, before.size);
  EXPECT_EQ(found.modified, before.modified);
  EXPECT_NE(found.changed, before.changed);
  EXPECT_NE(found, before);
}

TEST(Win32FileIdentity, EachFieldComesFromItsOwnPlace) {
  // Every field of what the handle tells a value of its own, so that a
  // field taken from the wrong place shows: the creation time is not the
  // last write, the last access not the change (Wine reports the same time
  // for several of them, so a real file cannot show it).
  BY_HANDLE_FILE_INFORMATION info{};
  info.dwVolumeSerialNumber = 0x1234'5678;
  info.nFileIndexHigh = 0x11;
  info.nFileIndexLow = 0x22;
  info.nFileSizeHigh = 0x1;
  info.nFileSizeLow = 0x5;
  // The same times as the basic information gives, as one handle tells.
  info.ftCreationTime = {201, 0};
  info.ftLastAccessTime = {202, 0};
  info.ftLastWriteTime = {203, 0};
  FILE_BASIC_INFO times{};
  times.CreationTime.QuadPart = 201;
  times.LastAccessTime.QuadPart = 202;
  times.LastWriteTime.QuadPart = 203;
  times.ChangeTime.QuadPart = 204;
  const FileIdentity id = identity_of(info, times);
  EXPECT_EQ(id.device, 0x1234'5678u);
  EXPECT_EQ(id.file, (std::uint64_t{0x11} << 32) | 0x22);
  EXPECT_EQ(id.size, (std::int64_t{1} << 32) | 5);
  EXPECT_EQ(id.modified, 203);
  EXPECT_EQ(id.changed, 204);
}

// The same on a real file whose creation and last write differ (on Windows;
// Wine keeps one time).
TEST_F(Win32Files, TheIdentityTakesTheLastWriteTime) {
  const std::string path = make("STATION4.DAT", "0123456789");
  const auto filetime = [](std::uint64_t t) {
    return FILETIME{static_cast<DWORD>(t & 0xFFFFFFFFu), static_cast<DWORD>(t >> 32)};
  };
  const std::uint64_t created = 126000000000000000;  // 2000-04-14
  const std::uint64_t written = 128000000000000000;  // 2006-08-12
  {
    const UniqueHandle h(::CreateFileA(path.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ, nullptr,
                                       OPEN_EXISTING, 0, nullptr));
    ASSERT_TRUE(h);
    const FILETIME c = filetime(created);
    const FILETIME w = filetime(written);
    ASSERT_TRUE(::SetFileTime(h.get(), &c, nullptr, &w));
  }
  Win32FileAccess files(dir_);
  FileIdentity found;
  FileError error = FileError::None;
  ASSERT_TRUE(files.present("STATION4.DAT", found, error));
  EXPECT_EQ(found.modified, static_cast<std::int64_t>(written));
  EXPECT_EQ(found.size, 10);
}

TEST(Win32FileErrors, WindowsErrorsAsTheFileErrorsOfTheSystem) {
  const struct {
    DWORD error;
    FileError expected;
  } cases[] = {
      {ERROR_FILE_NOT_FOUND, FileError::NotFound},
      {ERROR_PATH_NOT_FOUND, FileError::NotFound},
      {ERROR_BAD_NETPATH, FileError::NotFound},
      {ERROR_TOO_MANY_OPEN_FILES, FileError::TooManyFiles},
      {ERROR_NO_SYSTEM_RESOURCES, FileError::TooManyFiles},
      {ERROR_NOT_ENOUGH_MEMORY, FileError::TooManyFiles},
      {ERROR_CRC, FileError::DeviceError},
      {ERROR_NOT_READY, FileError::DeviceError},
      {ERROR_ACCESS_DENIED, FileError::AccessDenied},
      {ERROR_SHARING_VIOLATION, FileError::InUse},
      {ERROR_LOCK_VIOLATION, FileError::InUse},
      {ERROR_INVALID_NAME, FileError::AccessDenied},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.error);
    EXPECT_EQ(file_error_of(c.error), c.expected);
  }
}

}  // namespace
}  // namespace sumcheck

namespace sumcheck {
namespace {

// Names with folders: "/" and "\" alike, each folder matched ignoring case
// as Windows matches names, and nothing outside the folder ever opened.
TEST_F(Win32Files, NamesWithFoldersOpenBelowTheFolderOnly) {
  ASSERT_TRUE(::CreateDirectoryA((dir_ + "\\sub").c_str(), nullptr));
  ASSERT_TRUE(::CreateDirectoryA((dir_ + "\\sub\\inner").c_str(), nullptr));
  make("sub\\inner\\Guide.TXT", "guide");
  make("outside.txt", "outside");
  {
    // The folders it holds open go with it, before they are removed.
    Win32FileAccess files(dir_ + "\\sub");
    const struct {
      const char* name;
      bool present;
    } cases[] = {
        {"inner/Guide.TXT", true},
        {"inner\\Guide.TXT", true},
        {"INNER/guide.txt", true},
        {"inner", false},
        {"inner/", false},
        {"inner//Guide.TXT", false},
        {"./inner/Guide.TXT", false},
        {"inner/../inner/Guide.TXT", false},
        {"../outside.txt", false},
        {"..\\outside.txt", false},
        {"\\outside.txt", false},
        {"inner/CON", false},
    };
    for (const auto& c : cases) {
      SCOPED_TRACE(c.name);
      EXPECT_EQ(present(files, c.name), c.present);
    }
    const std::string absolute = dir_ + "\\outside.txt";
    EXPECT_FALSE(present(files, absolute));  // "C:\...": a drive is no folder below
  }
  EXPECT_TRUE(::DeleteFileA((dir_ + "\\sub\\inner\\Guide.TXT").c_str()));
  EXPECT_TRUE(::RemoveDirectoryA((dir_ + "\\sub\\inner").c_str()));  // no longer held
}

}  // namespace
}  // namespace sumcheck
