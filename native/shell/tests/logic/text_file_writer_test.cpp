/*
 * Exercises saving text on a real Linux file system, where a save either takes full effect or
 * leaves the old file as it was. Each test works in a temporary folder and, besides the contents,
 * counts the folder's entries to catch temporary files left behind. Failures are provoked with bad
 * paths, a file size limit and an immutable folder, whose settings are undone before the results
 * are asserted.
 */
#include "text_file_writer.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <string>

#include "temp_dir.h"

namespace vexalune::shell {
namespace {

using test::read_all;
using test::TempDir;

// Counts direct entries of any type, subfolders included, without descending into them.
std::size_t entries_in(const std::string& folder) {
  std::size_t n = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(folder)) ++n;
  return n;
}

TEST(WriteTextFile, CreatesOrReplacesWholeFile) {
  TempDir dir;
  struct Case {
    const char* name;
    std::string before;  // empty: no file yet
    std::string contents;
  };
  const std::vector<Case> cases = {
      {"new file", "", "{\n  \"a\": 1\n}"},
      {"longer file replaced by shorter", std::string(5000, 'o'), "short"},
      {"empty contents", "old", ""},
      {"utf-8 text", "", "caf\xC3\xA9 \xF0\x9F\x93\x9D"},
      {"longest file name", "old", "new"},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string name = "out" + std::to_string(n++) + ".json";
    // 250 characters plus ".json" make 255 bytes, the usual Linux limit for one name. A temporary
    // name made by appending to it would be too long.
    if (std::string_view(c.name) == "longest file name") name = std::string(250, 'n') + ".json";
    const std::string path = dir.path(name);
    // write takes a name inside the folder, so the directory part is cut off.
    if (!c.before.empty()) dir.write(path.substr(path.rfind('/') + 1), c.before);
    ASSERT_TRUE(write_text_file(path, c.contents).ok());
    EXPECT_EQ(read_all(path), c.contents);
  }
  // Every case uses its own name, so the count must equal the number of cases.
  EXPECT_EQ(entries_in(dir.path("")), cases.size());  // no temporary file left behind
}

TEST(WriteTextFile, KeepsPermissionsAndWritesThroughLinks) {
  TempDir dir;
  const std::string target = dir.write("real.html", "old");
  ::chmod(target.c_str(), 0640);
  const std::string link = dir.path("link.html");
  std::filesystem::create_symlink(target, link);
  ASSERT_TRUE(write_text_file(link, "new").ok());
  // Replacing the link itself would leave a regular file here and the old text in the target.
  EXPECT_TRUE(std::filesystem::is_symlink(link));
  EXPECT_EQ(read_all(target), "new");
  struct stat info {};
  ASSERT_EQ(::stat(target.c_str(), &info), 0);
  // The mask drops the file type bits and keeps the permission and set-id bits.
  EXPECT_EQ(info.st_mode & 07777, 0640u);
}

TEST(WriteTextFile, FailureLeavesTheOldFileAndNoLeftovers) {
  TempDir dir;
  std::filesystem::create_directory(dir.path("folder.json"));
  struct Case {
    std::string path;
    std::string message;
  };
  const std::vector<Case> cases = {
      {dir.path("folder.json"), "Cannot write file: Is a directory"},
      {dir.path("missing/out.json"), "Cannot write file: No such file or directory"},
      {"", "Cannot write file: No such file or directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    const vx::Status status = write_text_file(c.path, "data");
    ASSERT_FALSE(status.ok());
    EXPECT_EQ(status.error().code, "persistence");
    EXPECT_EQ(status.error().message, c.message);
  }
  // The one entry is folder.json; the failed attempts added nothing.
  EXPECT_EQ(entries_in(dir.path("")), 1u);
}

TEST(WriteTextFile, FailedWriteLeavesTheOldFileWhole) {
  TempDir dir;
  const std::string path = dir.write("library.json", "precious");
  // Files may grow to 1000 bytes only: the write of 5000 fails half way.
  std::signal(SIGXFSZ, SIG_IGN);
  // With SIGXFSZ ignored, a write beyond the limit returns an error instead of ending the process.
  rlimit saved{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
  rlimit small = saved;
  // Lowers the soft limit only. The hard limit stays, so the old value can be restored without
  // privileges.
  small.rlim_cur = 1000;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  const vx::Status status = write_text_file(path, std::string(5000, 'n'));
  ::setrlimit(RLIMIT_FSIZE, &saved);
  // Checked after the limit is restored: a failing assertion leaves the test at once, and the
  // limit would stay on the whole process.
  ASSERT_FALSE(status.ok());
  EXPECT_EQ(status.error().message, "Cannot write file: File too large");
  EXPECT_EQ(read_all(path), "precious");
  EXPECT_EQ(entries_in(dir.path("")), 1u);
}

// Sets or clears the immutable flag of a folder: no file can be created in
// it, while the files it holds stay writable. False when not permitted here.
bool set_immutable(const std::string& folder, bool on) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY);
  if (fd < 0) return false;
  int flags = 0;
  bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
  if (done) {
    // Changes one bit of the flags just read, so other attributes of the folder are kept.
    flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
    done = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
  }
  ::close(fd);
  return done;
}

TEST(WriteTextFile, FolderThatTakesNoNewFileStillSavesOverAnExistingOne) {
  TempDir dir;
  const std::string folder = dir.path("locked");
  std::filesystem::create_directory(folder);
  const std::string existing = folder + "/library.json";
  // The file must exist before the lock, because none can be created afterwards.
  test::TempDir::write_to(existing, std::string(100, 'o'));
  // Setting the flag takes a privilege and a file system that supports it, hence a skip rather
  // than a failure.
  if (!set_immutable(folder, true)) GTEST_SKIP() << "cannot lock a folder here";
  const vx::Status replaced = write_text_file(existing, "new");
  const vx::Status created = write_text_file(folder + "/other.json", "x");
  // Unlocked before any assertion can leave the test, since the entries of an immutable folder
  // cannot be deleted during clean-up.
  set_immutable(folder, false);
  ASSERT_TRUE(replaced.ok()) << replaced.error().message;
  EXPECT_EQ(read_all(existing), "new");
  ASSERT_FALSE(created.ok());
  EXPECT_EQ(created.error().message, "Cannot write file: Operation not permitted");
  EXPECT_EQ(entries_in(folder), 1u);
}

TEST(WriteTextFile, DevicesAreWrittenInPlace) {
  // A device is not replaced by a regular file: /dev/null stays a device.
  ASSERT_TRUE(write_text_file("/dev/null", "discarded").ok());
  EXPECT_TRUE(std::filesystem::is_character_file("/dev/null"));
}

}  // namespace
}  // namespace vexalune::shell
