/*
 * Holds one wake-up channel for both ends: start creates it and stores a sender over it in
 * SyncState under the sender's mutex, and pending_channel returns the same channel, null before
 * start.
 */
#include "sync_runtime.h"

#include <cstdio>
#include <cstdlib>

namespace vexalune::shell::sync_runtime {

namespace {
std::shared_ptr<WakeChannel> g_channel;
}

void start(AppHandle& app, const std::filesystem::path& data_dir) {
  (void)data_dir;
  SyncState* state = app.states().try_get<SyncState>();
  if (state == nullptr) {
    std::fprintf(stderr, "state not managed: SyncState\n");
    std::exit(101);
  }
  g_channel = std::make_shared<WakeChannel>();
  std::lock_guard lock(state->sender_mutex);
  state->sender.emplace(g_channel);
}

std::shared_ptr<WakeChannel> pending_channel() {
  return g_channel;
}

}  // namespace vexalune::shell::sync_runtime
