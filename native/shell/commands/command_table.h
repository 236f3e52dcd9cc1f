#pragma once
// The full table of `vx_` commands: each module adds its own.

#include "dispatcher.h"

namespace vexalune::shell {

// Every command of the application. The window commands (dialogs, close
// handshake, note windows) are added by the GTK side with their own
// registration functions.
Dispatcher build_dispatcher();

}  // namespace vexalune::shell
