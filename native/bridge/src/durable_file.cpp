/*
 * Replaces files whole, so a failure before the rename leaves the target as it was. The public
 * functions hand a callback to replace_with, which owns the temporary file and its descriptor,
 * lets the callback write the bytes, then flushes, closes and renames. A callback returns 0 or an
 * errno value, and a nonzero one ends up as the returned description.
 */
#include "durable_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <exception>
#include <string>

#include "vx/ascii.h"
#include "vx/uuid.h"

namespace vx::bridge {

namespace {

// The same directory keeps both names on one file system, which rename needs; the fresh UUID keeps
// simultaneous writers apart.
std::filesystem::path temporary_beside(const std::filesystem::path& target) {
  std::string id = new_uuid_v4();
  for (char& c : id) c = ascii::to_upper(c);
  return target.parent_path() / (".tmp-" + id);
}

std::string describe(int error, const std::filesystem::path& path) {
  return std::string(std::strerror(error)) + " (" + path.string() + ")";
}

// One write may take fewer bytes than asked, so the loop goes on with the rest. After false, errno
// still holds the reason and must be read at once.
bool write_all(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    ssize_t n = ::write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

// Flushing the directory makes the rename itself last through a power loss. Failure is ignored, as
// the new file is already in place.
void sync_directory(const std::filesystem::path& dir) {
  int fd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd >= 0) {
    ::fsync(fd);
    ::close(fd);
  }
}

// Fills the temporary file through `fill`, flushes it and renames it over the target.
template <class Fill>
std::optional<std::string> replace_with(const std::filesystem::path& target, Fill fill) {
  std::filesystem::path temporary = temporary_beside(target);
  int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) return describe(errno, temporary);
  int error = fill(fd);
  // The first error is the one kept, and the rename runs only when filling, flushing and closing
  // all succeeded.
  if (error == 0 && ::fsync(fd) != 0) error = errno;
  if (::close(fd) != 0 && error == 0) error = errno;
  if (error == 0 && ::rename(temporary.c_str(), target.c_str()) != 0) error = errno;
  if (error != 0) {
    ::unlink(temporary.c_str());
    return describe(error, target);
  }
  sync_directory(target.parent_path());
  return std::nullopt;
}

}  // namespace

std::optional<std::string> write_file_durably(const std::filesystem::path& target,
                                              std::string_view bytes) {
  return replace_with(
      target, [&](int fd) { return write_all(fd, bytes.data(), bytes.size()) ? 0 : errno; });
}

std::optional<std::string> write_file_durably_in_pieces(
    const std::filesystem::path& target, const std::function<void(const PieceSink&)>& produce) {
  constexpr std::size_t kBuffer = std::size_t{1} << 20;
  std::string thrown;
  auto result = replace_with(target, [&](int fd) {
    std::string buffer;
    buffer.reserve(kBuffer);
    int error = 0;
    auto drain = [&] {
      if (error == 0 && !write_all(fd, buffer.data(), buffer.size())) error = errno;
      buffer.clear();
    };
    try {
      produce([&](std::string_view piece) {
        // With 1,000,000 bytes held, a piece of 100,000 would pass 1,048,576, so the buffer is
        // written out first and then holds 100,000. Draining before a large piece goes straight to
        // the file also keeps the pieces in order.
        if (buffer.size() + piece.size() > kBuffer) drain();
        if (piece.size() >= kBuffer) {
          if (error == 0 && !write_all(fd, piece.data(), piece.size())) error = errno;
        } else {
          buffer.append(piece);
        }
      });
    } catch (const std::exception& e) {
      thrown = e.what();
      // Any nonzero value makes replace_with drop the temporary file; the exception's own words
      // replace this code's text below.
      return EINVAL;
    }
    drain();
    return error;
  });
  if (result && !thrown.empty()) return thrown;
  return result;
}

std::optional<std::string> copy_file_durably(const std::filesystem::path& source,
                                             const std::filesystem::path& target) {
  int in = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return describe(errno, source);
  auto result = replace_with(target, [&](int fd) {
    char buffer[65536];
    for (;;) {
      ssize_t n = ::read(in, buffer, sizeof buffer);
      if (n < 0) {
        if (errno == EINTR) continue;
        return errno;
      }
      if (n == 0) return 0;
      if (!write_all(fd, buffer, static_cast<std::size_t>(n))) return errno;
    }
  });
  ::close(in);
  return result;
}

}  // namespace vx::bridge
