#include "sync_config.h"

#include <gio/gio.h>
#include <glib.h>
#include <libsecret/secret.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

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

// Where the authority of an address lies: after "scheme://" (or from the
// start when there is none) up to the first "/", "?" or "#".
std::pair<std::size_t, std::size_t> authority_of(std::string_view url) {
  std::size_t begin = url.find("://");
  begin = begin == std::string_view::npos ? 0 : begin + 3;
  std::size_t end = url.find_first_of("/?#", begin);
  if (end == std::string_view::npos) end = url.size();
  return {begin, end};
}

// How long the Secret Service may take to answer before it counts as not running.
constexpr std::chrono::seconds kKeyringWait{5};

struct KeyringLookup {
  std::string password;
  KeyringAnswer answer = KeyringAnswer::Missing;
  std::string error;
};

KeyringLookup keyring_password(const std::string& url, const std::string& user) {
  KeyringLookup result;
  // Without a session bus there is no Secret Service to ask.
  const char* bus = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  if (bus == nullptr || *bus == '\0') {
    result.answer = KeyringAnswer::NotRunning;
    return result;
  }
  // A bus whose Secret Service never answers must not hold sync up: the
  // lookup is cancelled when the wait is over.
  g_autoptr(GCancellable) cancellable = g_cancellable_new();
  std::mutex mutex;
  std::condition_variable answered;
  bool done = false;
  std::thread timer([&] {
    std::unique_lock lock(mutex);
    if (!answered.wait_for(lock, kKeyringWait, [&] { return done; })) {
      g_cancellable_cancel(cancellable);
    }
  });
  g_autoptr(GError) error = nullptr;
  gchar* secret = secret_password_lookup_sync(password_schema(), cancellable, &error, "service",
                                              kBundleIdentifier, "server", url.c_str(), "user",
                                              user.c_str(), nullptr);
  {
    std::lock_guard lock(mutex);
    done = true;
  }
  answered.notify_all();
  timer.join();
  if (secret != nullptr) {
    result.password = secret;
    result.answer = KeyringAnswer::Found;
    secret_password_free(secret);
    return result;
  }
  if (error != nullptr) {
    // The bus names no Secret Service, cannot start one, or it did not answer.
    if (error->domain == G_DBUS_ERROR || error->domain == G_IO_ERROR) {
      result.answer = KeyringAnswer::NotRunning;
    } else {
      result.error = error->message;
    }
  }
  return result;
}

std::string key_value(GKeyFile* file, const char* key) {
  gchar* value = g_key_file_get_string(file, "sync", key, nullptr);
  if (value == nullptr) return "";
  std::string text = value;
  g_free(value);
  return text;
}

}  // namespace

bool url_has_user_info(std::string_view url) {
  auto [begin, end] = authority_of(url);
  return url.substr(begin, end - begin).find('@') != std::string_view::npos;
}

std::string url_for_text(std::string_view url) {
  auto [begin, end] = authority_of(url);
  std::size_t at = url.substr(begin, end - begin).rfind('@');
  if (at == std::string_view::npos) return std::string(url);
  return std::string(url.substr(0, begin)) + std::string(url.substr(begin + at + 1));
}

std::string user_info_refusal_text() {
  return "the sync server address holds a user name or password: set only the server in url= "
         "(or VEXALUNE_SYNC_URL), the user in user=, and keep the password in the keyring";
}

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
  } else if (ask_keyring && config.has_server() && !config.user.empty() &&
             !url_has_user_info(config.url)) {
    KeyringLookup lookup = keyring_password(config.url, config.user);
    config.password = std::move(lookup.password);
    config.keyring = lookup.answer;
    config.keyring_error = std::move(lookup.error);
  }
  return config;
}

SyncConfig load_sync_config() {
  return load_sync_config_from(sync_ini_path(), true);
}

}  // namespace vx::cloud
