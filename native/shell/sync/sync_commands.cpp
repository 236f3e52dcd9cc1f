/*
 * Registers two main-thread commands over the shared SyncState: one nudges the sync thread and
 * answers null without waiting for a cycle, the other answers with a copy of the status as JSON.
 */
#include "sync_commands.h"

#include "sync_state.h"

namespace vexalune::shell {

void register_sync_commands(Dispatcher& dispatcher) {
  dispatcher.add({"vx_sync_now", RunsOn::MainThread, [](CommandContext& ctx) {
                    request_sync_now(ctx.state<SyncState>());
                    return resolve_null();
                  }});
  dispatcher.add({"vx_sync_status", RunsOn::MainThread, [](CommandContext& ctx) {
                    return resolve_with(
                        sync_status_json(current_sync_status(ctx.state<SyncState>())));
                  }});
}

}  // namespace vexalune::shell
