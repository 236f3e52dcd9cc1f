#include "command_table.h"

#include "store_commands.h"
#include "sync_commands.h"

namespace vexalune::shell {

Dispatcher build_dispatcher() {
  Dispatcher dispatcher;
  register_store_commands(dispatcher);
  register_sync_commands(dispatcher);
  return dispatcher;
}

}  // namespace vexalune::shell
