/*
 * Finds the session bus address, tests it with a real connection under a time limit, and rewrites
 * the environment when that fails. The blocking connection runs on its own thread, which reports
 * through a shared record while the caller waits. The environment changes affect the whole
 * process, so they must come before anything reads those variables.
 */
#include "session_bus.h"

#include <gio/gio.h>
#include <sys/stat.h>

#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <thread>

namespace vexalune::shell {

namespace {

// Refused by every D-Bus library at once: no such socket.
constexpr const char* kNoBusAddress = "unix:path=/nonexistent/vexalune-no-session-bus";

// `mutex` guards both flags; `finished` separates a failed attempt from one still running.
struct Probe {
  std::mutex mutex;
  std::condition_variable done;
  bool finished = false;
  bool answered = false;
};

}  // namespace

// An empty variable counts as unset. With no address variable, a runtime directory of
// "/run/user/1000" gives "unix:path=/run/user/1000/bus", provided a socket exists there.
std::optional<std::string> session_bus_address(const char* address_variable,
                                               const char* runtime_dir) {
  if (address_variable != nullptr && *address_variable != '\0')
    return std::string(address_variable);
  if (runtime_dir == nullptr || *runtime_dir == '\0') return std::nullopt;
  const std::string socket = (std::filesystem::path(runtime_dir) / "bus").string();
  struct stat st {};
  if (stat(socket.c_str(), &st) != 0 || !S_ISSOCK(st.st_mode)) return std::nullopt;
  return "unix:path=" + socket;
}

bool session_bus_answers(const std::string& address, std::chrono::milliseconds limit) {
  Probe probe;
  g_autoptr(GCancellable) cancellable = g_cancellable_new();
  // A bus that does not answer in time is cancelled, which ends the
  // connection attempt; the thread is joined either way.
  std::thread connect([&probe, &address, cancellable] {
    g_autoptr(GError) error = nullptr;
    g_autoptr(GDBusConnection) bus = g_dbus_connection_new_for_address_sync(
        address.c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, cancellable, &error);
    if (bus != nullptr) g_dbus_connection_close_sync(bus, nullptr, nullptr);
    std::lock_guard lock(probe.mutex);
    probe.finished = true;
    probe.answered = bus != nullptr;
    probe.done.notify_all();
  });
  bool answered = false;
  {
    std::unique_lock lock(probe.mutex);
    // Testing `finished` covers a thread that reports before the wait begins, as well as spurious
    // wakeups.
    if (probe.done.wait_for(lock, limit, [&] { return probe.finished; })) {
      answered = probe.answered;
    } else {
      // `answered` stays false from here on, even if the connection succeeds just before the
      // cancel reaches it.
      g_cancellable_cancel(cancellable);
    }
  }
  // The thread uses `probe` and `address` by reference, so it must end before this function
  // returns.
  connect.join();
  return answered;
}

bool settle_session_bus(std::chrono::milliseconds limit) {
  std::optional<std::string> address =
      session_bus_address(std::getenv("DBUS_SESSION_BUS_ADDRESS"), std::getenv("XDG_RUNTIME_DIR"));
  if (address && session_bus_answers(*address, limit)) return true;
  setenv("DBUS_SESSION_BUS_ADDRESS", kNoBusAddress, 1);
  // GTK's accessibility bridge asks for its bus even so; it has none to use.
  setenv("NO_AT_BRIDGE", "1", 1);
  return false;
}

}  // namespace vexalune::shell
