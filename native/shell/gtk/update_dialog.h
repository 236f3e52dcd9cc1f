#pragma once
// What an update check the user asked for shows: this build's updates come
// from the system's package manager, said in a non-modal dialog.

namespace vexalune::shell {

// Makes the updater show the dialog for each check. Main thread, before
// the main loop runs.
void install_update_dialog();

}  // namespace vexalune::shell
