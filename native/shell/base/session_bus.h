#pragma once

#include <chrono>
#include <optional>
#include <string>

namespace vexalune::shell {

// The session bus this process would use: DBUS_SESSION_BUS_ADDRESS, else the
// user's bus socket under XDG_RUNTIME_DIR when there is one; none otherwise.
std::optional<std::string> session_bus_address(const char* address_variable,
                                               const char* runtime_dir);

// Whether a bus answers at `address` (connected, authenticated and its Hello
// answered) within `limit`. A bus that accepts and never answers is no bus.
bool session_bus_answers(const std::string& address, std::chrono::milliseconds limit);

// Before GTK starts: without a session bus that answers, the process is
// pointed at an address that fails at once, so that nothing in it (the
// accessibility bridge, the application's registration, the keyring, the
// web processes it starts) waits on a bus that is not there or starts one.
// Answers whether the session bus is used.
bool settle_session_bus(std::chrono::milliseconds limit);

}  // namespace vexalune::shell
