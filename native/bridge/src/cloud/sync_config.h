#pragma once
// Where the user's sync server is: the key file "sync.ini" in the
// application's configuration folder (server URL and user name), the
// password from the desktop keyring, and environment variables that override
// both for headless machines.

#include <filesystem>
#include <optional>
#include <string>

namespace vx::cloud {

inline constexpr const char* kBundleIdentifier = "app.vexalune.Vexalune";

struct SyncConfig {
  std::string url;  // without a trailing "/"
  std::string user;
  std::string password;

  // A server is configured: the build may sync.
  bool has_server() const { return !url.empty(); }
};

// "$XDG_CONFIG_HOME/app.vexalune.Vexalune/sync.ini" (or under ~/.config).
std::filesystem::path sync_ini_path();

// Reads the configuration: VEXALUNE_SYNC_URL, VEXALUNE_SYNC_USER and
// VEXALUNE_SYNC_PASSWORD win over the file and the keyring. The keyring is
// asked only when a server and a user are known and no password variable is
// set. An unreadable file counts as no file. The password variable leaves
// the environment as soon as the process starts (and when set later, at the
// first read); its value is kept in the process alone.
SyncConfig load_sync_config();

// The same from a given file, for tests; `ask_keyring` false skips the keyring.
SyncConfig load_sync_config_from(const std::filesystem::path& ini, bool ask_keyring);

}  // namespace vx::cloud
