/*
 * Turns a file dialog's selection into a local path. A cancelled dialog gives an empty optional as
 * a success, a path passes through unchecked, and a URL is parsed strictly, with a failure as an
 * error.
 */
#include "dialog_path.h"

#include <string_view>

#include "vx/ascii.h"

namespace vexalune::shell {

using vx::NativeError;
using vx::Result;
using vx::Status;

namespace {

// The local path of a file URL: scheme "file", no host or "localhost", a
// path, percent-escapes decoded.
std::optional<std::string> file_url_path(std::string_view url) {
  const std::size_t colon = url.find(':');
  if (colon == std::string_view::npos ||
      !vx::ascii::equals_ignoring_case(url.substr(0, colon), "file")) {
    return std::nullopt;
  }
  std::string_view rest = url.substr(colon + 1);
  rest = rest.substr(0, rest.find_first_of("?#"));
  if (rest.starts_with("//")) {
    rest.remove_prefix(2);
    const std::size_t slash = rest.find('/');
    const std::string_view host = rest.substr(0, slash);
    if (!host.empty() && !vx::ascii::equals_ignoring_case(host, "localhost")) return std::nullopt;
    rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash);
  }
  if (!rest.starts_with('/')) return std::nullopt;
  std::optional<std::string> path = vx::ascii::percent_decode(rest, vx::ascii::BadEscape::kRefuse);
  // An escaped zero byte would cut the path short in C calls that take it.
  if (!path || path->find('\0') != std::string::npos) return std::nullopt;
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
