#pragma once
// Sealed memfds: how the shell and its web process extension hand each other
// large texts (replies one way, calls the other) that neither side can change
// once sent. Header-only, so that the extension links nothing of the shell.

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>

namespace vexalune::memfd {

// A memfd named `name` holding `size` bytes of `data`, sealed against any
// change; -1 when none can be made.
inline int sealed(const char* name, const char* data, std::size_t size) {
  int fd = memfd_create(name, MFD_CLOEXEC | MFD_ALLOW_SEALING);
  if (fd < 0) return -1;
  std::size_t written = 0;
  while (written < size) {
    ssize_t n = write(fd, data + written, size - written);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      close(fd);
      return -1;
    }
    written += static_cast<std::size_t>(n);
  }
  if (fcntl(fd, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

// The size of a memfd its sender can no longer change, or 0 when it is not
// sealed so or is empty: only such an fd is mapped.
inline std::size_t sealed_size(int fd) {
  constexpr int kNeeded = F_SEAL_WRITE | F_SEAL_SHRINK | F_SEAL_GROW;
  const int seals = fcntl(fd, F_GET_SEALS);
  struct stat st {};
  if (seals < 0 || (seals & kNeeded) != kNeeded || fstat(fd, &st) != 0 || st.st_size <= 0) {
    return 0;
  }
  return static_cast<std::size_t>(st.st_size);
}

}  // namespace vexalune::memfd
