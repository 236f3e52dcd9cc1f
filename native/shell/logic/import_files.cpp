#include "import_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <span>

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

// Reads the whole file; with a limit, refuses a file longer than it without
// reading past limit + 1 bytes.
Result<std::string> read_file(const std::string& path, std::optional<std::uint64_t> limit) {
  Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) return read_failure(errno);
  struct stat info {};
  if (::fstat(fd.get(), &info) != 0) return read_failure(errno);
  if (limit && S_ISREG(info.st_mode) && static_cast<std::uint64_t>(info.st_size) > *limit) {
    return too_large();
  }
  std::string contents;
  if (S_ISREG(info.st_mode) && info.st_size > 0) {
    contents.reserve(static_cast<std::size_t>(info.st_size));
  }
  char buffer[65536];
  while (true) {
    const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
    if (n < 0) {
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
    if (!is_image_media_type(guess_media_type(path))) continue;
    if (!is_regular_file(path)) continue;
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
