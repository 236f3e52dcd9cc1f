#pragma once
// The web view's own context menu without page navigation: no Back,
// Forward, Stop or Reload (a reload would drop unsaved drafts), no opening
// of links, images or media in the view.

#include "dispatcher.h"
#include "shell_app.h"

namespace vexalune::shell {

void install_context_menu(ShellApp& app);

// Automation only: the items of the last context menu a view offered.
void register_context_menu_automation_commands(Dispatcher& dispatcher);

}  // namespace vexalune::shell
