#pragma once
// Start of the background sync thread.

#include <filesystem>

#include "app_handle.h"
#include "sync_state.h"

namespace vexalune::shell::sync_runtime {

// Creates the wake-up channel and stores its sender in the registered
// SyncState (a missing registration is a fatal stop), then returns at once.
// The sync engine that consumes the wake-ups is not part of this build yet:
// no thread is started, the status stays in its initial form and wake-ups
// are collected by the waiting channel.
void start(AppHandle& app, const std::filesystem::path& data_dir);

// The receiving end, for the engine's thread once it exists.
std::shared_ptr<WakeChannel> pending_channel();

}  // namespace vexalune::shell::sync_runtime
