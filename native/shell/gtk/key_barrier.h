#pragma once
// Ordering behind the keys a window has already handed to its page. WebKit
// sends a view's key events to the web process one at a time, so keys typed
// just before a close can still wait in the shell while a script sent after
// them runs first. A marker key queued behind them comes back once the page
// has taken every one of them.

#include <functional>

#include "shell_app.h"

namespace vexalune::shell {

// Connects the marker's return on every window. Call before any other
// key handler of the windows is connected.
void install_key_barrier(ShellApp& app);

// Runs `task` on the main thread once the page of `window` has received
// every key queued to it before this call. Never runs when the window goes
// first.
void after_queued_keys(WebWindow& window, std::function<void()> task);

// Whether a task of after_queued_keys still waits on the window's page.
bool keys_pending(const WebWindow& window);

// Runs the waiting tasks of the window now, for a page that took the marker
// for itself.
void run_waiting_tasks(WebWindow& window);

// A dialog modal to `parent` receives the keys WebKit hands back to the
// parent's window while it is shown: they go on to the parent's view.
void pass_returned_keys(GtkWidget* dialog);

}  // namespace vexalune::shell
