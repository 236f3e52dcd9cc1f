#pragma once
// Where the library's files live.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace vexalune::shell {

struct DataDirResult {
  std::optional<std::filesystem::path> dir;
  // When `dir` is none: "Cannot resolve app data dir: " and the reason.
  std::string error;
};

// `env_value` is VEXALUNE_DATA_DIR (nullptr when unset): used unchanged when
// it is valid UTF-8. Otherwise the platform's per-application directory
// (`platform_base()` joined with `identifier`) joined with "vexalune";
// `platform_base` returns none, with `reason` set, when it cannot give one.
DataDirResult resolve_data_dir_from(
    const char* env_value, const std::string& identifier,
    const std::function<std::optional<std::filesystem::path>(std::string& reason)>& platform_base);

// The rule with the process's environment and the XDG user data directory.
DataDirResult resolve_data_dir(const std::string& identifier);

}  // namespace vexalune::shell
