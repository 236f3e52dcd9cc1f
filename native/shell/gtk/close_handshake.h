#pragma once
// The shell's side of the close handshake: window close and exit requests
// are held back until the window's interface has saved and called
// vx_finish_close.

#include "command_table.h"
#include "dispatcher.h"
#include "shell_app.h"

namespace vexalune::shell {

// Registers CloseState and takes over the shell's close, creation and
// destruction hooks. Call before the first window is created.
void install_close_handshake(ShellApp& app);

// An exit request (Quit, or the last window authorising its close).
void request_exit(ShellApp& app);

// The handlers of vx_frontend_ready and vx_finish_close.
void supply_close_handlers(WindowHandlers& handlers);

// Automation only: the questions shown for pages that do not answer a
// close, answering them, and ending a window's web process.
void register_close_automation_commands(Dispatcher& dispatcher);

}  // namespace vexalune::shell
