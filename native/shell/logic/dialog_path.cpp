#include "dialog_path.h"

#include <string_view>

namespace vexalune::shell {

using vx::NativeError;
using vx::Result;
using vx::Status;

namespace {

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool equals_ignoring_ascii_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

// The local path of a file URL: scheme "file", no host or "localhost", a
// path, percent-escapes decoded.
std::optional<std::string> file_url_path(std::string_view url) {
  const std::size_t colon = url.find(':');
  if (colon == std::string_view::npos ||
      !equals_ignoring_ascii_case(url.substr(0, colon), "file")) {
    return std::nullopt;
  }
  std::string_view rest = url.substr(colon + 1);
  rest = rest.substr(0, rest.find_first_of("?#"));
  if (rest.starts_with("//")) {
    rest.remove_prefix(2);
    const std::size_t slash = rest.find('/');
    const std::string_view host = rest.substr(0, slash);
    if (!host.empty() && !equals_ignoring_ascii_case(host, "localhost")) return std::nullopt;
    rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash);
  }
  if (!rest.starts_with('/')) return std::nullopt;
  std::string path;
  for (std::size_t i = 0; i < rest.size(); ++i) {
    if (rest[i] != '%') {
      path += rest[i];
      continue;
    }
    if (i + 2 >= rest.size()) return std::nullopt;
    const int high = hex_value(rest[i + 1]);
    const int low = hex_value(rest[i + 2]);
    if (high < 0 || low < 0) return std::nullopt;
    const char byte = static_cast<char>(high * 16 + low);
    if (byte == '\0') return std::nullopt;
    path += byte;
    i += 2;
  }
  return path;
}

}  // namespace

Result<std::optional<std::string>> dialog_path(const DialogSelection& selection) {
  switch (selection.kind) {
    case DialogSelection::Kind::None:
      return std::optional<std::string>();
    case DialogSelection::Kind::Path:
      return std::optional<std::string>(selection.value);
    case DialogSelection::Kind::Url:
      break;
  }
  std::optional<std::string> path = file_url_path(selection.value);
  if (!path) return NativeError::persistence("Invalid selected path: URL is not a valid path");
  return path;
}

}  // namespace vexalune::shell
