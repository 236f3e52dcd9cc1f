/*
 * Reads files for import, either as base64 attachments with a size limit or as whole text. The
 * public readers share read_file(), which measures the open descriptor, applies the limit or the
 * caller's memory check, and then reads to the end. Library imports pass a check that compares an
 * estimated need with the memory the kernel reports as available, so an oversized file is refused
 * before its contents are loaded.
 */
#include "import_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <optional>
#include <span>
#include <sstream>

#include "media_type.h"
#include "vx/base64.h"
#include "vx/utf8.h"

namespace vexalune::shell {

using vx::NativeError;
using vx::Result;
using vx::Status;

namespace {

NativeError read_failure(int error) {
  return NativeError::persistence("Cannot read file: " + std::string(std::strerror(error)));
}

NativeError too_large() {
  return NativeError::validation("File exceeds the 10 MiB limit");
}

// Owns the descriptor, so every early return in read_file() closes it. Copying is deleted because
// two owners would close the same number twice.
class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }

 private:
  int fd_;
};

// Gigabytes with one decimal, for a person.
std::string gigabytes(std::uint64_t bytes) {
  char text[32];
  // Decimal gigabytes, not GiB: 1,500,000,000 bytes print as "1.5 GB".
  std::snprintf(text, sizeof text, "%.1f GB", static_cast<double>(bytes) / 1e9);
  return text;
}

// Refuses a file that would take more memory to import than is free.
using SizeCheck = std::function<Status(std::uint64_t size)>;

// Reads the whole file; with a limit, refuses a file longer than it without
// reading past limit + 1 bytes. `check` sees the size of a regular file
// before anything is read.
Result<std::string> read_file(const std::string& path, std::optional<std::uint64_t> limit,
                              const SizeCheck& check = {}) {
  Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) return read_failure(errno);
  struct stat info {};
  // Measured through the descriptor, not the path, so the size belongs to the file being read even
  // if the path is replaced meanwhile.
  if (::fstat(fd.get(), &info) != 0) return read_failure(errno);
  if (limit && S_ISREG(info.st_mode) && static_cast<std::uint64_t>(info.st_size) > *limit) {
    return too_large();
  }
  if (check && S_ISREG(info.st_mode)) VX_TRY(check(static_cast<std::uint64_t>(info.st_size)));
  std::string contents;
  // The size is only a hint for the allocation. Files that are not regular, or report size 0, are
  // still read until end of file.
  if (S_ISREG(info.st_mode) && info.st_size > 0) {
    contents.reserve(static_cast<std::size_t>(info.st_size));
  }
  char buffer[65536];
  while (true) {
    const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
    if (n < 0) {
      // A signal interrupted the read before any data came; nothing is lost by trying again.
      if (errno == EINTR) continue;
      return read_failure(errno);
    }
    if (n == 0) break;
    contents.append(buffer, static_cast<std::size_t>(n));
    // The file may have grown since it was measured.
    if (limit && contents.size() > *limit) return too_large();
  }
  return contents;
}

bool is_regular_file(const std::string& path) {
  // stat() follows symbolic links, so a link to a regular file counts as one.
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

}  // namespace

nlohmann::ordered_json to_json(const ImportFileResult& result) {
  nlohmann::ordered_json json;
  json["name"] = result.name;
  json["mediaType"] = result.media_type;
  json["bytesBase64"] = result.bytes_base64;
  return json;
}

nlohmann::ordered_json text_result_json(const std::string& contents) {
  nlohmann::ordered_json json;
  json["contents"] = contents;
  return json;
}

Result<ImportFileResult> read_import_file(const std::string& path) {
  VX_ASSIGN_OR_RETURN(std::string bytes, read_file(path, kImportFileLimit));
  const std::optional<std::string_view> name = final_component(path);
  ImportFileResult result;
  // JSON strings must be valid UTF-8, while a file name on Linux can hold other bytes; such a
  // name, or a path without a final component, becomes "attachment".
  result.name = name && vx::utf8::is_valid(*name) ? std::string(*name) : "attachment";
  result.media_type = guess_media_type(path);
  result.bytes_base64 = vx::base64_encode(
      std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
  return result;
}

Result<std::vector<ImportFileResult>> read_dropped_import_files(
    const std::vector<std::string>& paths) {
  std::vector<ImportFileResult> results;
  for (const std::string& path : paths) {
    // The type is guessed from the path alone, so other files are skipped without being opened.
    // Folders and pipes with an image name are skipped next; opening a pipe could block until a
    // writer appears.
    if (!is_image_media_type(guess_media_type(path))) continue;
    if (!is_regular_file(path)) continue;
    // Skipped files are silent, but one image that cannot be read or is over the limit fails the
    // whole drop, and the results gathered so far are discarded.
    VX_ASSIGN_OR_RETURN(ImportFileResult result, read_import_file(path));
    results.push_back(std::move(result));
  }
  return results;
}

Result<std::string> read_text_file(const std::string& path) {
  VX_ASSIGN_OR_RETURN(std::string contents, read_file(path, std::nullopt));
  if (!vx::utf8::is_valid(contents)) {
    return NativeError::persistence("Cannot read file: stream did not contain valid UTF-8");
  }
  return contents;
}

}  // namespace vexalune::shell

namespace vexalune::shell {

// One and a half times the file plus a fixed 256 MiB: a 1 GiB file needs 1024 + 512 + 256 = 1792
// MiB, and an empty one still 256 MiB.
std::uint64_t library_import_memory(std::uint64_t size) {
  constexpr std::uint64_t kPageCache = 256ull * 1024 * 1024;
  return size + size / 2 + kPageCache;
}

std::optional<std::uint64_t> available_memory(std::string_view meminfo) {
  constexpr std::string_view kKey = "MemAvailable:";
  std::size_t at = meminfo.find(kKey);
  // The key must start a line, so a longer key that ends in the same text does not match.
  if (at == std::string_view::npos || (at > 0 && meminfo[at - 1] != '\n')) return std::nullopt;
  std::istringstream line{std::string(meminfo.substr(at + kKey.size()))};
  std::uint64_t kib = 0;
  std::string unit;
  // Extraction skips the padding between the fields: "MemAvailable:   2048 kB" gives 2048 * 1024 =
  // 2097152 bytes. A missing number or another unit yields none, not a wrong figure.
  if (!(line >> kib >> unit) || unit != "kB") return std::nullopt;
  return kib * 1024;
}

std::optional<std::uint64_t> available_memory() {
  std::ifstream file("/proc/meminfo");
  if (!file) return std::nullopt;
  std::stringstream text;
  text << file.rdbuf();
  return available_memory(text.str());
}

Result<std::string> read_library_file(const std::string& path,
                                      std::optional<std::uint64_t> available) {
  return read_file(path, std::nullopt, [&](std::uint64_t size) -> Status {
    const std::uint64_t needed = library_import_memory(size);
    // When the available memory is unknown the import goes ahead, so a system without a readable
    // figure can still import. A need exactly equal to what is available passes too.
    if (!available || needed <= *available) return {};
    return NativeError::validation(
        "The file is too large to import on this machine: it needs about " + gigabytes(needed) +
        " of memory, and " + gigabytes(*available) + " is free");
  });
}

}  // namespace vexalune::shell
