#pragma once
// `vx_sync_now` and `vx_sync_status`.

#include "dispatcher.h"

namespace vexalune::shell {

void register_sync_commands(Dispatcher& dispatcher);

}  // namespace vexalune::shell
