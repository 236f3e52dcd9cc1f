#pragma once
// The background sync thread: one cycle at once, then one after each nudge
// or 20 s after the end of the last cycle; its status in SyncState and as
// "vexalune:sync-status", and "vexalune:library-changed" after cycles that
// changed the library.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "app_handle.h"
#include "sync_state.h"

namespace vexalune::sync {
class BridgeClient;
class LocalCache;
class Shadow;
class ShadowFile;
}  // namespace vexalune::sync

namespace vexalune::shell::sync_runtime {

inline constexpr std::int64_t kCycleIntervalMs = 20000;

// Creates the nudge channel, stores its sender in the registered SyncState
// (a missing registration is a fatal stop) and starts the sync thread, which
// the SyncState owns. "failed to spawn thread" when the thread cannot be
// created; "" otherwise.
std::string start(AppHandle& app, const std::filesystem::path& data_dir);

// Ends the sync thread and joins it: the channel closes, the bridge stops
// waiting for its server, and the cycle under way still writes the mirror
// and the shadow before the thread shuts the bridge down and ends. Nothing
// when no thread was started.
void stop(AppHandle& app);

// The thread's body: opens the bridge in "{data_dir}/cloudkit", loads
// "{data_dir}/sync-shadow.json" and runs cycles until the channel closes.
void run_thread(AppHandle& app, std::shared_ptr<WakeChannel> channel,
                const std::filesystem::path& data_dir, std::int64_t interval_ms = kCycleIntervalMs);

// One cycle: account status, fetch, the sync pass under the database lock,
// then the shadow file, the stderr line and the events. Never throws.
void cycle(AppHandle& app, sync::BridgeClient& backend, sync::Shadow& shadow,
           sync::ShadowFile& shadow_file, sync::LocalCache& cache);

}  // namespace vexalune::shell::sync_runtime
