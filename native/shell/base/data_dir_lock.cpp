/*
 * Ties the lock to one open descriptor: acquire opens the file and takes a non-blocking flock,
 * which lasts until the object holding the descriptor is destroyed. A failed attempt yields an
 * object with descriptor -1, so callers tell the cases apart by outcome().
 */
#include "data_dir_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "vx/utf8.h"

namespace vexalune::shell {

namespace {

std::string os_error(int err) {
  return std::generic_category().message(err);
}

}  // namespace

DataDirLock DataDirLock::acquire(const std::filesystem::path& data_dir) {
  std::error_code ec;
  // An empty path stands for the working directory, which needs no creating.
  if (!data_dir.empty()) std::filesystem::create_directories(data_dir, ec);
  if (ec) return DataDirLock(-1, Outcome::Failed, ec.message());
  const std::filesystem::path file = data_dir / kLockFileName;
  // Not inherited: a child (the web processes) must not keep the lock alive.
  int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) return DataDirLock(-1, Outcome::Failed, os_error(errno));
  while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno == EINTR) continue;
    // Saved first, since close may overwrite errno.
    int err = errno;
    ::close(fd);
    if (err == EWOULDBLOCK) return DataDirLock(-1, Outcome::HeldElsewhere, "");
    return DataDirLock(-1, Outcome::Failed, os_error(err));
  }
  return DataDirLock(fd, Outcome::Owned, "");
}

DataDirLock::DataDirLock(DataDirLock&& other) noexcept
    : fd_(other.fd_), outcome_(other.outcome_), error_(std::move(other.error_)) {
  // Leaves one owner, so the moved-from destructor does not close the descriptor and release the
  // lock.
  other.fd_ = -1;
}

DataDirLock::~DataDirLock() {
  if (fd_ >= 0) ::close(fd_);
}

std::string already_running_text(const std::filesystem::path& data_dir) {
  return "Vexalune is already running with the library in " + vx::utf8::lossy(data_dir.native());
}

}  // namespace vexalune::shell
