#pragma once
// What command handlers and background threads see of the running
// application: its managed state, event delivery and the main thread. The
// GTK shell implements it; tests and benchmarks can supply their own.

#include <functional>
#include <string>
#include <string_view>

#include "managed_state.h"

namespace vexalune::shell {

class AppHandle {
 public:
  virtual ~AppHandle() = default;

  virtual StateRegistry& states() = 0;

  // Delivers an event to every listener in every window (and to the shell's
  // own listeners). `payload_json` is JSON text. False for an invalid event
  // name; nothing is delivered then.
  virtual bool emit_all(std::string_view event, const std::string& payload_json) = 0;

  // Delivers an event to the listeners of one window only.
  virtual bool emit_to(std::string_view label, std::string_view event,
                       const std::string& payload_json) = 0;

  // Runs `task` on the main thread (at once when called there).
  virtual void run_on_main(std::function<void()> task) = 0;

  // Runs `task` on a worker of the asynchronous task runtime.
  virtual void spawn(std::function<void()> task) = 0;

  // Runs `task` after every task handed here before it, one at a time, off
  // the main thread where the application has a store worker (at once here).
  virtual void run_in_store_order(std::function<void()> task) { task(); }
};

// Event names: non-empty, of ASCII letters, digits, "-", "/", ":" and "_".
bool is_valid_event_name(std::string_view name);

}  // namespace vexalune::shell
