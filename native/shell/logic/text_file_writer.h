#pragma once

#include <string>

#include "vx/error.h"

namespace vexalune::shell {

// Writes `contents` to `path`, creating the file or replacing an existing
// one. The bytes go to a temporary file in the same folder, which is then
// renamed over the target, so a failed write leaves the old file whole. An
// existing file in a folder where no file may be created is written in place.
vx::Status write_text_file(const std::string& path, const std::string& contents);

}  // namespace vexalune::shell
