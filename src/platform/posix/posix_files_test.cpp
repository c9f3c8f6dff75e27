/*
 * Runs the file access against real files in a temporary directory that is made for each test and
 * removed afterwards. The tests cover which kinds of entry count as files, how a name is matched
 * to an entry when the case differs, and what reads return near the end of a file. Where a test
 * must know which of several entries was opened, it tells by the size. The last test needs no
 * directory and checks the mapping from errno values.
 */
#include "platform/posix/posix_files.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace sumcheck {
namespace {

namespace fs = std::filesystem;

class PosixFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp() writes the final name over the X's, so this must be a writable array and not a
    // pointer to a literal.
    char pattern[] = "/tmp/sumcheck-files-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override {
    std::error_code ec;
    // A test may have taken away write permission on the directory, and without it the entries
    // could not be removed. Errors go to `ec`, so cleaning up never throws.
    fs::permissions(dir_, fs::perms::owner_all, ec);
    fs::remove_all(dir_, ec);
  }
  void write(const std::string& name, const std::string& bytes) {
    // The temporary stream is closed at the end of the statement, so the bytes are in the file
    // before a test opens it.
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
  const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  const std::string sock_path = (dir_ / "SOCK.DAT").string();
  // Strictly less leaves room for the terminating NUL, which the zeroed `addr` already holds.
  ASSERT_LT(sock_path.size(), sizeof addr.sun_path);
  std::copy(sock_path.begin(), sock_path.end(), addr.sun_path);
  ASSERT_EQ(::bind(sock, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  // A link is judged by what it leads to: this one reaches a device, so it is not present, while
  // LINK.TXT reaches a regular file and is.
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
    EXPECT_EQ(files.present(c.name), c.present);
    FileError error = FileError::None;
    EXPECT_EQ(files.open_read(c.name, error) != nullptr, c.present);
    if (!c.present) {
      // The entry may exist, as the folder and the pipe do, but the caller is told the same as for
      // a missing name.
      EXPECT_EQ(error, FileError::NotFound);
    }
  }
  ::close(sock);
}

TEST_F(PosixFiles, ReadOnlyFilesAndFoldersOpenForReading) {
  write("LOCKED.TXT", "read me");
  fs::permissions(dir_ / "LOCKED.TXT", fs::perms::owner_read);
  // The folder can be listed and entered but not written, so anything that needs write access to
  // the file or the folder would fail here, unless the tests run as root.
  fs::permissions(dir_, fs::perms::owner_read | fs::perms::owner_exec);
  PosixFileAccess files(dir_.string());
  EXPECT_TRUE(files.present("LOCKED.TXT"));
  FileError error = FileError::None;
  auto file = files.open_read("LOCKED.TXT", error);
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(file->size(), 7);
}

// Needs a file system that tells case apart; otherwise BOTH.TXT and both.txt would be one file.
// Their sizes, 5 and 10, show that the exact entry wins over its twin.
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
  // Ignoring case does not loosen the length: a name one letter short matches nothing.
  EXPECT_FALSE(files.present("README.TX"));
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
      // Only the first entry listed matters, so the loop ends after one step either way.
      break;
    }
  }
  ASSERT_TRUE(case_dir) << "no spelling put a folder before the file";
  PosixFileAccess files(case_dir->string());
  // This spelling is not among the eight, so no exact entry can answer and the search has to
  // choose between the folders and the file.
  EXPECT_TRUE(files.present("README.TXT"));
  FileError error = FileError::None;
  const auto file = files.open_read("README.TXT", error);
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(file->size(), 8);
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
  // Of the ten bytes only those at offsets 6 to 9 are left, so the count is 4 and a short read is
  // no error.
  r = file->read_at(6, buf);
  EXPECT_EQ(r.count, 4u);
  EXPECT_EQ(r.error, FileError::None);
  // An offset past the end gives an empty read.
  r = file->read_at(20, buf);
  EXPECT_EQ(r.count, 0u);
}

TEST(FileErrorOf, ErrnoValues) {
  EXPECT_EQ(file_error_of(ENOENT), FileError::NotFound);
  EXPECT_EQ(file_error_of(EACCES), FileError::AccessDenied);
  EXPECT_EQ(file_error_of(EMFILE), FileError::TooManyFiles);
  EXPECT_EQ(file_error_of(EIO), FileError::DeviceError);
}

}  // namespace
}  // namespace sumcheck
