#include "db/library_access.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace vx::detail {

namespace {

constexpr mode_t kAnyWrite = S_IWUSR | S_IWGRP | S_IWOTH;

// Why `path` (a regular file or a folder, `what`) cannot be written, or none.
std::optional<std::string> refusal(const std::filesystem::path& path, const char* what,
                                   int access_mode) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return std::nullopt;
  const bool allowed = ::faccessat(AT_FDCWD, path.c_str(), access_mode, AT_EACCESS) == 0;
  const int err = errno;
  if (!allowed && err == EROFS) {
    return "the disk that holds \"" + path.string() + "\" is mounted read-only";
  }
  if (!allowed || (info.st_mode & kAnyWrite) == 0) {
    return std::string("the ") + what + " \"" + path.string() + "\" is read-only";
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string> unwritable_reason(const std::filesystem::path& db_path,
                                             const std::filesystem::path& attachments_dir) {
  // Anything else in the way (a folder for the file, a file for the
  // folder) fails the open itself with its own error.
  struct stat info {};
  if (::stat(db_path.c_str(), &info) == 0 && S_ISREG(info.st_mode)) {
    if (std::optional<std::string> file = refusal(db_path, "file", W_OK)) return file;
  }
  std::filesystem::path dir = db_path.parent_path();
  if (dir.empty()) dir = ".";
  if (::stat(dir.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
    if (std::optional<std::string> folder = refusal(dir, "folder", W_OK | X_OK)) return folder;
  }
  // Every picture goes there: a folder that takes none would fail the
  // first one only after the user has added it.
  if (::stat(attachments_dir.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return std::nullopt;
  return refusal(attachments_dir, "folder", W_OK | X_OK);
}

std::string read_only_uri(const std::filesystem::path& db_path, bool immutable) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  // An empty authority before the absolute path: "file:///...".
  std::error_code ec;
  std::filesystem::path absolute = std::filesystem::absolute(db_path, ec);
  if (ec) absolute = db_path;
  std::string uri = "file://";
  for (unsigned char c : absolute.native()) {
    const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                       c == '/' || c == '-' || c == '_' || c == '.' || c == '~';
    if (plain) {
      uri += static_cast<char>(c);
    } else {
      uri += '%';
      uri += kHex[c >> 4];
      uri += kHex[c & 15];
    }
  }
  uri += immutable ? "?mode=ro&immutable=1" : "?mode=ro";
  return uri;
}

}  // namespace vx::detail
