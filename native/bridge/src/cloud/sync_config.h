#pragma once
// Where the user's sync server is: the key file "sync.ini" in the
// application's configuration folder (server URL and user name), the
// password from the desktop keyring, and environment variables that override
// both for headless machines.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace vx::cloud {

inline constexpr const char* kBundleIdentifier = "app.vexalune.Vexalune";

// What the desktop keyring said when asked for the password.
enum class KeyringAnswer {
  NotAsked,  // a password variable was set, or no server or user is known
  Found,
  Missing,     // the Secret Service answered: it holds no such item
  NotRunning,  // no session bus, or no Secret Service answered on it in time
};

struct SyncConfig {
  std::string url;  // without a trailing "/"
  std::string user;
  std::string password;
  KeyringAnswer keyring = KeyringAnswer::NotAsked;
  std::string keyring_error{};  // the Secret Service's own words, when it failed

  // A server is configured: the build may sync.
  bool has_server() const { return !url.empty(); }
};

// True when the address carries user information ("user:secret@" before its host).
bool url_has_user_info(std::string_view url);
// The address as a text may show it: its user information left out.
std::string url_for_text(std::string_view url);
// Why an address with user information is refused; it names no part of it.
std::string user_info_refusal_text();

// "$XDG_CONFIG_HOME/app.vexalune.Vexalune/sync.ini" (or under ~/.config).
std::filesystem::path sync_ini_path();

// Reads the configuration: VEXALUNE_SYNC_URL, VEXALUNE_SYNC_USER and
// VEXALUNE_SYNC_PASSWORD win over the file and the keyring. The keyring is
// asked only when a server and a user are known and no password variable is
// set, and not for an address that carries user information; the lookup
// gives up after a few seconds when no Secret Service answers. An unreadable
// file counts as no file. The password variable leaves
// the environment as soon as the process starts (and when set later, at the
// first read); its value is kept in the process alone.
SyncConfig load_sync_config();

// The same from a given file, for tests; `ask_keyring` false skips the keyring.
SyncConfig load_sync_config_from(const std::filesystem::path& ini, bool ask_keyring);

}  // namespace vx::cloud
