#pragma once
// The native menu bar: one menu model, built whole from the interface's last
// menu state and the open library windows, shown in every window with its
// accelerators. Keys go to the page first; an accelerator acts only on a key
// the page did not handle.

#include <string>

#include "dispatcher.h"
#include "shell_app.h"

namespace vexalune::shell {

// Registers the menu-state listener and gives every window created from now
// on its menu bar and key handling; builds the first menu bar.
void install_app_menu(ShellApp& app);

// Rebuilds the menu bar and installs it in every window (on the next turn of
// the main loop; several requests make one rebuild).
void refresh_app_menu(ShellApp& app);

// What choosing the custom item `id` does.
void handle_menu_event(ShellApp& app, const std::string& id);

// Automation only: reading the installed menu bar and choosing its items.
void register_menu_automation_commands(Dispatcher& dispatcher);

}  // namespace vexalune::shell
