#include "db/staged_files.h"

#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <system_error>

#include "db/store_internal.h"

namespace vx::detail {

namespace {

NativeError io_error(int err) {
  return NativeError::from_io(std::generic_category().message(err));
}

Status write_all(int fd, std::span<const uint8_t> bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return io_error(errno);
    }
    done += static_cast<std::size_t>(n);
  }
  if (::fdatasync(fd) != 0) return io_error(errno);
  return {};
}

// Moves `from` to `to` unless `to` exists: a file already there, the
// user's or one a lost library named, is never replaced.
int move_without_replacing(const std::string& from, const std::string& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS) return errno;
  // File systems without the flag: a second name, then the first one gone.
  if (::link(from.c_str(), to.c_str()) != 0) return errno;
  ::unlink(from.c_str());
  return 0;
}

}  // namespace

bool file_exists(const std::filesystem::path& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0 || errno != ENOENT;
}

// put() names its temporary file "." + name + "." + six letters or digits
// (mkostemp's suffix); no attachment id holds a dot.
bool is_temporary_name(std::string_view name) {
  constexpr std::size_t kSuffix = 6;
  if (name.size() < 2 + kSuffix + 1 || !name.starts_with('.')) return false;
  const std::string_view suffix = name.substr(name.size() - kSuffix);
  for (char c : suffix) {
    bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
    if (!ok) return false;
  }
  if (name[name.size() - kSuffix - 1] != '.') return false;
  return validate_id(name.substr(1, name.size() - kSuffix - 2)).ok();
}

StagedFiles::~StagedFiles() {
  if (kept_) return;
  for (const std::filesystem::path& p : placed_) {
    std::error_code ec;
    std::filesystem::remove(p, ec);
  }
}

Status StagedFiles::put(std::string_view name, std::span<const uint8_t> bytes) {
  const std::filesystem::path target = dir_ / std::string(name);
  std::string temp = (dir_ / ("." + std::string(name) + ".XXXXXX")).native();
  int fd = ::mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) return io_error(errno);
  Status written = write_all(fd, bytes);
  if (::close(fd) != 0 && written.ok()) written = io_error(errno);
  if (written.ok()) {
    int err = move_without_replacing(temp, target.native());
    if (err == EEXIST) {
      written = NativeError::from_io("An attachment file named \"" + std::string(name) +
                                     "\" already exists and is kept as it is");
    } else if (err != 0) {
      written = io_error(err);
    }
  }
  if (!written.ok()) {
    ::unlink(temp.c_str());
    return written;
  }
  placed_.push_back(target);
  return {};
}

Status StagedFiles::commit(Transaction& tx) {
  // A batch could still roll back the rows after the files were kept.
  if (!placed_.empty() && tx.nested()) {
    return NativeError::persistence("files cannot be written inside a write batch");
  }
  if (!placed_.empty()) {
    int fd = ::open(dir_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return io_error(errno);
    int rc = ::fsync(fd);
    int err = errno;
    ::close(fd);
    if (rc != 0) return io_error(err);
  }
  VX_TRY(tx.commit());
  kept_ = true;
  return {};
}

}  // namespace vx::detail
