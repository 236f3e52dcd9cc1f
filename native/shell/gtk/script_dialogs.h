#pragma once
// The page's alert, confirm and prompt as the shell's own dialogs, modal to
// the page's window, in place of WebKit's.

#include "dispatcher.h"
#include "shell_app.h"

namespace vexalune::shell {

void install_script_dialogs(ShellApp& app);

// Automation only: the open script dialogs, and answering one as its
// buttons do (typing into a real dialog under test is unreliable).
void register_script_dialog_automation_commands(Dispatcher& dispatcher);

}  // namespace vexalune::shell
