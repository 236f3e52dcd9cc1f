#include "text_file_writer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <random>

namespace vexalune::shell {

using vx::NativeError;
using vx::Result;
using vx::Status;

namespace {

NativeError write_failure(int error) {
  return NativeError::persistence("Cannot write file: " + std::string(std::strerror(error)));
}

// A symbolic link is written through, so the link stays a link.
std::string resolve_target(const std::string& path) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return path;
  char resolved[PATH_MAX];
  if (::realpath(path.c_str(), resolved) == nullptr) return path;
  return resolved;
}

std::string folder_of(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

bool write_all(int fd, const std::string& contents) {
  std::size_t written = 0;
  while (written < contents.size()) {
    const ssize_t n = ::write(fd, contents.data() + written, contents.size() - written);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    written += static_cast<std::size_t>(n);
  }
  return true;
}

// For devices and pipes, which a rename would replace by a regular file.
Status write_in_place(const std::string& path, const std::string& contents) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
  if (fd < 0) return write_failure(errno);
  int error = write_all(fd, contents) ? 0 : errno;
  if (::close(fd) != 0 && error == 0) error = errno;
  if (error != 0) return write_failure(error);
  return {};
}

}  // namespace

Status write_text_file(const std::string& path, const std::string& contents) {
  if (path.empty()) return write_failure(ENOENT);
  const std::string target = resolve_target(path);
  struct stat existing {};
  const bool exists = ::stat(target.c_str(), &existing) == 0;
  if (exists && S_ISDIR(existing.st_mode)) return write_failure(EISDIR);
  if (exists && !S_ISREG(existing.st_mode)) return write_in_place(target, contents);

  std::random_device random;
  std::string temporary;
  int fd = -1;
  for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
    // A short name of its own: the target's name may already be as long as allowed.
    temporary = folder_of(target) + "/.vexalune-save-" + std::to_string(random()) + ".tmp";
    // 0666 under the process umask, as for any newly created file.
    fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    const int error = fd < 0 ? errno : 0;
    if (fd < 0 && error != EEXIST) {
      // A folder that takes no new file may still hold a writable file.
      if (exists && (error == EACCES || error == EPERM)) return write_in_place(target, contents);
      return write_failure(error);
    }
  }
  if (fd < 0) return write_failure(EEXIST);

  int error = 0;
  if (!write_all(fd, contents)) error = errno;
  if (error == 0 && exists) {
    // The replacement keeps the old file's permissions; its owner when allowed.
    if (::fchmod(fd, existing.st_mode & 07777) != 0) error = errno;
    if (error == 0 && ::fchown(fd, existing.st_uid, existing.st_gid) != 0) {
      // Not permitted for other users' files; the user owns the new file then.
    }
  }
  if (error == 0 && ::fsync(fd) != 0) error = errno;
  if (::close(fd) != 0 && error == 0) error = errno;
  if (error == 0 && ::rename(temporary.c_str(), target.c_str()) != 0) error = errno;
  if (error != 0) {
    ::unlink(temporary.c_str());
    return write_failure(error);
  }
  return {};
}

}  // namespace vexalune::shell
