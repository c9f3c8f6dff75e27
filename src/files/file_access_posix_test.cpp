#include "files/file_access_posix.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/magic.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "os/unique_fd_posix.h"

namespace sumcheck {
namespace {

namespace fs = std::filesystem;

bool present(FileAccess& files, std::string_view name) {
  FileIdentity found;
  FileError error = FileError::None;
  return files.present(name, found, error);
}

class PosixFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/sumcheck-files-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override {
    std::error_code ec;
    fs::permissions(dir_, fs::perms::owner_all, ec);
    fs::remove_all(dir_, ec);
  }
  void write(const std::string& name, const std::string& bytes) {
    std::ofstream(dir_ / name, std::ios::binary) << bytes;
  }
  fs::path dir_;
};

TEST_F(PosixFiles, OnlyRegularFilesAndLinksToThemArePresent) {
  write("PLAIN.TXT", "abc");
  fs::create_symlink("PLAIN.TXT", dir_ / "LINK.TXT");
  fs::create_symlink("NOWHERE.TXT", dir_ / "DANGLING.TXT");
  fs::create_directory(dir_ / "FOLDER.DAT");
  ASSERT_EQ(::mkfifo((dir_ / "PIPE.DAT").c_str(), 0644), 0);  // opening it must not block
  const UniqueFd sock(::socket(AF_UNIX, SOCK_STREAM, 0));
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  const std::string sock_path = (dir_ / "SOCK.DAT").string();
  ASSERT_LT(sock_path.size(), sizeof addr.sun_path);
  std::copy(sock_path.begin(), sock_path.end(), addr.sun_path);
  ASSERT_EQ(::bind(sock.get(), reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  fs::create_symlink("/dev/null", dir_ / "DEVICE.DAT");

  PosixFileAccess files(dir_.string());
  const struct {
    const char* name;
    bool present;
  } cases[] = {
      {"PLAIN.TXT", true}, {"LINK.TXT", true},  {"DANGLING.TXT", false}, {"FOLDER.DAT", false},
      {"PIPE.DAT", false}, {"SOCK.DAT", false}, {"DEVICE.DAT", false},   {"MISSING.TXT", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(present(files, c.name), c.present);
    FileError error = FileError::None;
    EXPECT_EQ(files.open_read(c.name, error) != nullptr, c.present);
    if (!c.present) {
      EXPECT_EQ(error, FileError::NotFound);
    }
  }
}

TEST_F(PosixFiles, ReadOnlyFilesAndFoldersOpenForReading) {
  write("LOCKED.TXT", "read me");
  fs::permissions(dir_ / "LOCKED.TXT", fs::perms::owner_read);
  fs::permissions(dir_, fs::perms::owner_read | fs::perms::owner_exec);
  PosixFileAccess files(dir_.string());
  EXPECT_TRUE(present(files, "LOCKED.TXT"));
  FileError error = FileError::None;
  auto file = files.open_read("LOCKED.TXT", error);
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(file->size(), 7);
}

TEST_F(PosixFiles, NamesMatchIgnoringCaseOnlyWhenNoExactEntryExists) {
  write("readme.txt", "lower");
  write("Other.Dat", "mixed");
  write("BOTH.TXT", "upper");
  write("both.txt", "lower both");
  PosixFileAccess files(dir_.string());
  const struct {
    const char* name;
    std::int64_t size;
  } cases[] = {{"README.TXT", 5}, {"other.dat", 5}, {"BOTH.TXT", 5}, {"both.txt", 10}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FileError error = FileError::None;
    auto file = files.open_read(c.name, error);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->size(), c.size);
  }
  EXPECT_FALSE(present(files, "README.TX"));
}

TEST_F(PosixFiles, ACaseMatchPrefersARegularFileToAFolder) {
  // Folders under seven spellings of the name and a file under the eighth,
  // in a folder where the listing puts a folder before the file (which
  // spelling that is depends on the file system: try each).
  const std::vector<std::string> spellings = {"readme.txt", "Readme.txt", "README.txt", "readme.TXT",
                                              "ReadMe.Txt", "Readme.Txt", "rEADME.TXT", "README.txT"};
  std::optional<fs::path> case_dir;
  for (std::size_t file = 0; file < spellings.size() && !case_dir; ++file) {
    const fs::path d = dir_ / std::to_string(file);
    fs::create_directory(d);
    std::ofstream(d / spellings[file], std::ios::binary) << "the file";
    for (std::size_t i = 0; i < spellings.size(); ++i) {
      if (i != file) fs::create_directory(d / spellings[i]);
    }
    for (const auto& entry : fs::directory_iterator(d)) {
      if (entry.is_directory()) case_dir = d;  // a folder listed first
      break;
    }
  }
  ASSERT_TRUE(case_dir) << "no spelling put a folder before the file";
  PosixFileAccess files(case_dir->string());
  EXPECT_TRUE(present(files, "README.TXT"));
  FileError error = FileError::None;
  const auto file = files.open_read("README.TXT", error);
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(file->size(), 8);
}

TEST_F(PosixFiles, OfSeveralCaseMatchesTheFirstRegularFileInByteOrderIsTaken) {
  // Eight spellings, none exact, each a file of its own size, and a folder
  // under a ninth that sorts before them all; in a folder whose listing
  // does not put the chosen spelling first (which spellings those are
  // depends on the file system: try each in turn).
  std::vector<std::string> spellings = {"readme.txt", "Readme.txt", "README.txt", "readme.TXT",
                                        "ReadMe.Txt", "Readme.Txt", "rEADME.TXT", "README.txT"};
  std::sort(spellings.begin(), spellings.end());
  const std::string& first = spellings.front();  // "README.txT"
  std::optional<fs::path> case_dir;
  for (int attempt = 0; attempt < 16 && !case_dir; ++attempt) {
    const fs::path d = dir_ / std::to_string(attempt);
    fs::create_directory(d);
    fs::create_directory(d / "README.TXt");  // before them all, but a folder
    for (std::size_t i = 0; i < spellings.size(); ++i) {
      std::ofstream(d / spellings[(i + static_cast<std::size_t>(attempt)) % spellings.size()],
                    std::ios::binary)
          << std::string(10 + (i + static_cast<std::size_t>(attempt)) % spellings.size(), 'x');
    }
    for (const auto& entry : fs::directory_iterator(d)) {
      if (entry.is_regular_file()) {
        if (entry.path().filename() != first) case_dir = d;
        break;
      }
    }
  }
  ASSERT_TRUE(case_dir) << "every listing put the first spelling first";
  PosixFileAccess files(case_dir->string());
  FileError error = FileError::None;
  EXPECT_EQ(files.resolve("README.TXT", error), (*case_dir / first).string());
  FileIdentity found;
  ASSERT_TRUE(files.present("README.TXT", found, error));
  EXPECT_EQ(found.size, 10);
  const auto file = files.open_read("README.TXT", error);
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(file->identity(), found);
}

TEST_F(PosixFiles, TheIdentityTellsAnotherFileOrAChangeFromTheSameFile) {
  write("DATA.BIN", "0123456789");
  PosixFileAccess files(dir_.string());
  FileError error = FileError::None;
  const auto opened = files.open_read("DATA.BIN", error);
  ASSERT_NE(opened, nullptr);
  const FileIdentity before = opened->identity();
  FileIdentity found;
  ASSERT_TRUE(files.present("DATA.BIN", found, error));
  EXPECT_EQ(found, before);
  EXPECT_EQ(before.size, 10);
  const struct {
    const char* what;
    void (*change)(const fs::path& file);
  } changes[] = {
      {"renamed over by another file",
       [](const fs::path& file) {
         std::ofstream(file.string() + ".new", std::ios::binary) << "0123456789";
         fs::rename(file.string() + ".new", file);
       }},
      {"grown", [](const fs::path& file) { std::ofstream(file, std::ios::app) << "x"; }},
      {"rewritten in place, its size kept",
       [](const fs::path& file) {
         const timespec later[2] = {{0, UTIME_OMIT}, {2000000000, 0}};
         std::fstream(file, std::ios::in | std::ios::out | std::ios::binary) << "9";
         ::utimensat(AT_FDCWD, file.c_str(), later, 0);
       }},
      {"rewritten in place, its size and modification time kept (as cp -p or touch -r leave it)",
       [](const fs::path& file) {
         struct stat st {};
         ::stat(file.c_str(), &st);
         // Past the clock tick of the change before: the system's clock for
         // file times moves on a few milliseconds at a time.
         std::this_thread::sleep_for(std::chrono::milliseconds(20));
         std::fstream(file, std::ios::in | std::ios::out | std::ios::binary) << "8";
         const timespec kept[2] = {st.st_atim, st.st_mtim};
         ::utimensat(AT_FDCWD, file.c_str(), kept, 0);
       }},
  };
  for (const auto& c : changes) {
    SCOPED_TRACE(c.what);
    const auto reference = files.open_read("DATA.BIN", error);
    ASSERT_NE(reference, nullptr);
    c.change(dir_ / "DATA.BIN");
    ASSERT_TRUE(files.present("DATA.BIN", found, error));
    EXPECT_NE(found, reference->identity());
    EXPECT_EQ(reference->identity(), reference->identity());  // an open file keeps what it was
  }
}

TEST_F(PosixFiles, ReadAtReadsWhatIsThereAndStopsAtTheEnd) {
  write("DATA.BIN", "0123456789");
  PosixFileAccess files(dir_.string());
  FileError error = FileError::None;
  auto file = files.open_read("DATA.BIN", error);
  ASSERT_NE(file, nullptr);
  std::array<std::byte, 8> buf{};
  auto r = file->read_at(1, buf);
  EXPECT_EQ(r.count, 8u);
  EXPECT_EQ(static_cast<char>(buf[0]), '1');
  r = file->read_at(6, buf);
  EXPECT_EQ(r.count, 4u);
  EXPECT_EQ(r.error, FileError::None);
  r = file->read_at(20, buf);
  EXPECT_EQ(r.count, 0u);
}

// Whether this kernel counts a file's pages in the page cache (cachestat,
// Linux 6.5 on).
bool kernel_counts_cached_pages() {
  utsname u{};
  int major = 0, minor = 0;
  return ::uname(&u) == 0 && std::sscanf(u.release, "%d.%d", &major, &minor) == 2 &&
         (major > 6 || (major == 6 && minor >= 5));
}

// Whether the program's system calls reach that kernel: qemu-user, which
// runs the arm64 build's tests, answers those it does not know itself, and
// cachestat (451 on x86-64 and ARM64 alike) among them.
bool cachestat_reaches_the_kernel() {
  errno = 0;
  return ::syscall(451, -1, nullptr, nullptr, 0) == 0 || errno != ENOSYS;
}

TEST_F(PosixFiles, AFileNotInThePageCacheIsMostlyUncached) {
  write("BIG.DAT", std::string(3 << 20, 'b'));
  PosixFileAccess files(dir_.string());
  FileError error = FileError::None;
  const auto file = files.open_read("BIG.DAT", error);
  ASSERT_NE(file, nullptr);
  std::vector<std::byte> all(3 << 20);
  ASSERT_EQ(file->read_at(0, all).count, all.size());  // in the page cache now
  EXPECT_FALSE(file->mostly_uncached());
  write("EMPTY.DAT", "");  // nothing to wait for
  EXPECT_FALSE(files.open_read("EMPTY.DAT", error)->mostly_uncached());
  // Written out and dropped from the cache, as after a reboot.
  {
    const UniqueFd fd(::open((dir_ / "BIG.DAT").c_str(), O_RDONLY | O_CLOEXEC));
    ASSERT_TRUE(fd);
    ::fdatasync(fd.get());
    ASSERT_EQ(::posix_fadvise(fd.get(), 0, 0, POSIX_FADV_DONTNEED), 0);
  }
  struct statfs fs_info {};
  ASSERT_EQ(::statfs(dir_.c_str(), &fs_info), 0);
  if (fs_info.f_type == TMPFS_MAGIC) GTEST_SKIP() << "a file in memory cannot leave it";
  if (kernel_counts_cached_pages() && !cachestat_reaches_the_kernel()) {
    GTEST_SKIP() << "an emulator between the program and the kernel has no cachestat";
  }
  EXPECT_EQ(file->mostly_uncached(), kernel_counts_cached_pages());
}

TEST(FileErrorOf, ErrnoValues) {
  EXPECT_EQ(file_error_of(ENOENT), FileError::NotFound);
  EXPECT_EQ(file_error_of(EACCES), FileError::AccessDenied);
  EXPECT_EQ(file_error_of(EMFILE), FileError::TooManyFiles);
  EXPECT_EQ(file_error_of(EIO), FileError::DeviceError);
}

}  // namespace
}  // namespace sumcheck

namespace sumcheck {
namespace {

// A name with folders: each component matched as a name in the folder
// itself is, and nothing outside the folder opened whatever the name says.
TEST_F(PosixFiles, NamesWithFoldersOpenBelowTheFolderOnly) {
  fs::create_directories(dir_ / "inside" / "Docs" / "en");
  fs::create_directories(dir_ / "inside" / "docs");
  fs::create_directories(dir_ / "inside" / "Other");
  fs::create_directories(dir_ / "outside");
  const fs::path inside = dir_ / "inside";
  auto put = [](const fs::path& p, const std::string& bytes) { std::ofstream(p, std::ios::binary) << bytes; };
  put(inside / "Docs" / "en" / "Guide.TXT", "guide");
  put(inside / "docs" / "Notes.txt", "lower");
  put(inside / "Other" / "A.DAT", "upper");
  put(inside / "Other" / "a.dat", "lower");
  put(dir_ / "outside" / "secret", "secret");
  put(dir_ / "x", "above");
  fs::create_symlink(dir_ / "outside", inside / "Out");                    // a link to a folder outside
  fs::create_symlink("Guide.TXT", inside / "Docs" / "en" / "Linked.TXT");  // a link to a file beside it
  PosixFileAccess files(inside.string());
  auto contents = [&files](std::string_view name) -> std::string {
    FileError error = FileError::None;
    const std::unique_ptr<OpenFile> f = files.open_read(name, error);
    if (!f) return error == FileError::NotFound ? "missing" : "error";
    std::string bytes(static_cast<std::size_t>(f->size()), '\0');
    f->read_at(0, std::as_writable_bytes(std::span(bytes)));
    return bytes;
  };
  const struct {
    const char* name;
    const char* contents;
  } cases[] = {
      {"Docs/en/Guide.TXT", "guide"},
      {"DOCS/EN/guide.txt", "guide"},   // "Docs" before "docs" in byte order, and holds en/
      {"docs/Notes.txt", "lower"},      // the exact folder name wins
      {"Docs/Notes.txt", "missing"},    // which holds no such file
      {"other/a.DAT", "upper"},         // "A.DAT" before "a.dat" in byte order
      {"Other/a.dat", "lower"},         // the exact name wins
      {"Docs/en/Linked.TXT", "guide"},  // a link to a regular file counts as one
      {"Docs/en", "missing"},           // a folder is no file
      {"Out/secret", "missing"},        // no folder is entered through a link
      {"../x", "missing"},
      {"Docs/../../x", "missing"},
      {"/etc/hostname", "missing"},
      {"./Docs/en/Guide.TXT", "missing"},
      {"Docs//en/Guide.TXT", "missing"},
      {"Docs/en/Guide.TXT/", "missing"},
      {"Docs/./en/Guide.TXT", "missing"},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    EXPECT_EQ(contents(k.name), k.contents);
    EXPECT_EQ(present(files, k.name), std::string(k.contents) != "missing");
  }
}

}  // namespace
}  // namespace sumcheck
