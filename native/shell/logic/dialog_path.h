#pragma once

#include <optional>
#include <string>

#include "vx/error.h"

namespace vexalune::shell {

// What a file dialog returned.
struct DialogSelection {
  enum class Kind { None, Path, Url };
  Kind kind = Kind::None;
  std::string value;  // the path or the URL
};

// The chosen path, none when the user cancelled, or "Invalid selected path: "
// when a URL names no local file.
vx::Result<std::optional<std::string>> dialog_path(const DialogSelection& selection);

}  // namespace vexalune::shell
