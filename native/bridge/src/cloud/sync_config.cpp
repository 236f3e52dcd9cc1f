#include "sync_config.h"

#include <glib.h>
#include <libsecret/secret.h>

#include <cstdlib>
#include <cstring>

extern char** environ;

namespace vx::cloud {

namespace {

constexpr const char* kPasswordVariable = "VEXALUNE_SYNC_PASSWORD";

// The password variable's value, taken out of the environment so that no
// process this one starts (the web views' among them) inherits it; its bytes
// are wiped where they lay, which also empties /proc/PID/environ.
std::optional<std::string> take_password_variable() {
  std::optional<std::string> value;
  const std::size_t prefix = std::strlen(kPasswordVariable);
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
    if (std::strncmp(*entry, kPasswordVariable, prefix) != 0 || (*entry)[prefix] != '=') continue;
    char* text = *entry + prefix + 1;
    value = std::string(text);
    explicit_bzero(text, std::strlen(text));
  }
  if (value) unsetenv(kPasswordVariable);
  return value;
}

// Taken before main, ahead of any thread and any child process.
std::optional<std::string>& startup_password() {
  static std::optional<std::string> password = take_password_variable();
  return password;
}
[[maybe_unused]] const bool kPasswordTaken = startup_password().has_value();

std::optional<std::string> env(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

std::string trim_url(std::string url) {
  while (!url.empty() && (url.back() == '/' || url.back() == ' ')) url.pop_back();
  return url;
}

// Items stored with `secret-tool store --label=... service app.vexalune.Vexalune
// server URL user NAME` match this schema's attributes.
const SecretSchema* password_schema() {
  static const SecretSchema schema = {"app.vexalune.Vexalune.Sync",
                                      SECRET_SCHEMA_DONT_MATCH_NAME,
                                      {{"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                       {"server", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                       {"user", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                       {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
                                      0,
                                      nullptr,
                                      nullptr,
                                      nullptr,
                                      nullptr,
                                      nullptr,
                                      nullptr,
                                      nullptr};
  return &schema;
}

std::string keyring_password(const std::string& url, const std::string& user) {
  // Without a session bus there is no Secret Service to ask.
  if (std::getenv("DBUS_SESSION_BUS_ADDRESS") == nullptr) return "";
  GError* error = nullptr;
  gchar* secret =
      secret_password_lookup_sync(password_schema(), nullptr, &error, "service", kBundleIdentifier,
                                  "server", url.c_str(), "user", user.c_str(), nullptr);
  if (error != nullptr) g_error_free(error);
  if (secret == nullptr) return "";
  std::string password = secret;
  secret_password_free(secret);
  return password;
}

std::string key_value(GKeyFile* file, const char* key) {
  gchar* value = g_key_file_get_string(file, "sync", key, nullptr);
  if (value == nullptr) return "";
  std::string text = value;
  g_free(value);
  return text;
}

}  // namespace

std::filesystem::path sync_ini_path() {
  return std::filesystem::path(g_get_user_config_dir()) / kBundleIdentifier / "sync.ini";
}

SyncConfig load_sync_config_from(const std::filesystem::path& ini, bool ask_keyring) {
  SyncConfig config;
  GKeyFile* file = g_key_file_new();
  if (g_key_file_load_from_file(file, ini.c_str(), G_KEY_FILE_NONE, nullptr)) {
    config.url = key_value(file, "url");
    config.user = key_value(file, "user");
  }
  g_key_file_free(file);
  if (auto url = env("VEXALUNE_SYNC_URL")) config.url = *url;
  if (auto user = env("VEXALUNE_SYNC_USER")) config.user = *user;
  config.url = trim_url(config.url);
  // A variable set after start-up is taken as well.
  if (auto later = take_password_variable()) startup_password() = later;
  if (auto password = startup_password()) {
    config.password = *password;
  } else if (ask_keyring && config.has_server() && !config.user.empty()) {
    config.password = keyring_password(config.url, config.user);
  }
  return config;
}

SyncConfig load_sync_config() {
  return load_sync_config_from(sync_ini_path(), true);
}

}  // namespace vx::cloud
