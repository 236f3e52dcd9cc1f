/*
 * Picks the library's directory from an environment override or, failing that, from a base that
 * the caller's function supplies. That function is called only when the override is unset or not
 * valid UTF-8, so its failure cannot spoil a usable override.
 */
#include "data_dir.h"

#include <glib.h>

#include <cstdlib>
#include <cstring>

namespace vexalune::shell {

DataDirResult resolve_data_dir_from(
    const char* env_value, const std::string& identifier,
    const std::function<std::optional<std::filesystem::path>(std::string& reason)>& platform_base) {
  // An empty value passes the check as well, so a variable set to nothing gives an empty path, not
  // the platform directory.
  if (env_value != nullptr && g_utf8_validate(env_value, -1, nullptr)) {
    return {std::filesystem::path(env_value), ""};
  }
  std::string reason;
  std::optional<std::filesystem::path> base = platform_base(reason);
  if (!base) return {std::nullopt, "Cannot resolve app data dir: " + reason};
  return {*base / identifier / "vexalune", ""};
}

DataDirResult resolve_data_dir(const std::string& identifier) {
  return resolve_data_dir_from(
      std::getenv("VEXALUNE_DATA_DIR"), identifier,
      [](std::string& reason) -> std::optional<std::filesystem::path> {
        const char* dir = g_get_user_data_dir();
        if (dir == nullptr || std::strlen(dir) == 0) {
          reason = "no user data directory (neither XDG_DATA_HOME nor HOME is usable)";
          return std::nullopt;
        }
        return std::filesystem::path(dir);
      });
}

}  // namespace vexalune::shell
