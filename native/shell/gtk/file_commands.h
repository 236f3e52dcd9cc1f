#pragma once
// The file commands: picking an image or a text file, saving a text file
// through the native dialogs, and reading files dropped onto a window.

#include "command_table.h"
#include "dispatcher.h"

namespace vexalune::shell {

// The handlers of the file dialog commands.
void supply_file_handlers(WindowHandlers& handlers);

// Automation only: queueing dialog answers and reading what the dialogs
// were asked to show.
void register_dialog_automation_commands(Dispatcher& dispatcher);

}  // namespace vexalune::shell
