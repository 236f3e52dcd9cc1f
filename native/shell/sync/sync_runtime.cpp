#include "sync_runtime.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <thread>

#include "app_state.h"
#include "bridge_client.h"
#include "cycle_status.h"
#include "library_turns.h"
#include "local_view.h"
#include "pass_fetch.h"
#include "shadow.h"
#include "shadow_file.h"
#include "sync_pass.h"
#include "sync_records.h"
#include "vxck.h"

namespace vexalune::shell::sync_runtime {

namespace {

constexpr const char* kStatusEvent = "vexalune:sync-status";
constexpr const char* kLibraryChangedEvent = "vexalune:library-changed";
// How long a cycle waits for the bridge to send what its pass queued.
constexpr std::int64_t kSendWaitMs = 30000;

template <class T>
T& managed(AppHandle& app, const char* name) {
  T* state = app.states().try_get<T>();
  if (state == nullptr) {
    std::fprintf(stderr, "state not managed: %s\n", name);
    std::exit(101);
  }
  return *state;
}

void line(const std::string& text) {
  std::fprintf(stderr, "%s\n", text.c_str());
  std::fflush(stderr);
}

bool debugging() {
  return std::getenv("VEXALUNE_SYNC_DEBUG") != nullptr;
}

// Delivered on the main thread; a failed delivery is ignored.
void emit(AppHandle& app, const char* event, std::string payload) {
  app.run_on_main(
      [&app, event, payload = std::move(payload)] { (void)app.emit_all(event, payload); });
}

// Changes the status under its lock, then sends the copy.
template <class Change>
void report(AppHandle& app, Change change) {
  SyncState& state = managed<SyncState>(app, "SyncState");
  SyncStatus copy;
  {
    std::lock_guard lock(state.status_mutex);
    change(state.status);
    copy = state.status;
  }
  emit(app, kStatusEvent, sync_status_json(copy));
}

void report_error(AppHandle& app, std::string detail) {
  report(app, [&](SyncStatus& s) {
    s.state = "error";
    s.detail = std::move(detail);
  });
}

void off(AppHandle& app, const std::string& message) {
  line("Sync is off: " + message);
  report(app, [&](SyncStatus& s) {
    s.state = "off";
    s.detail = message;
  });
}

// Why the library takes nothing from the server: opened, or about to be,
// for reading only (the store's own rule). None when it may be written.
std::optional<std::string> library_read_only(AppHandle& app) {
  AppState& state = managed<AppState>(app, "AppState");
  {
    std::lock_guard lock(state.db_mutex);
    if (state.db) return state.db->read_only();
  }
  return vx::Database::unwritable_reason(state.db_path, state.attachments_dir);
}

// A read-only library: nothing is fetched, applied or saved, and the status
// says why at start and again at each Sync Now.
void hold_read_only(AppHandle& app, WakeChannel& channel, const std::string& reason,
                    std::int64_t interval_ms) {
  const std::string detail = read_only_detail(reason);
  line("Sync error: " + detail);
  do {
    report_error(app, detail);
  } while (channel.wait_for(interval_ms) != WakeChannel::Wait::Closed);
}

std::int64_t now_ms() {
  auto since = std::chrono::system_clock::now().time_since_epoch();
  std::int64_t ms = std::chrono::duration_cast<std::chrono::milliseconds>(since).count();
  return ms < 0 ? 0 : ms;
}

void run_cycle(AppHandle& app, sync::BridgeClient& backend, sync::Shadow& shadow,
               sync::ShadowFile& shadow_file, sync::LocalCache& cache) {
  sync::AccountStatus account = backend.account_status();
  if (account.status != "ready") {
    report_error(app, account.note);
    return;
  }
  report(app, [](SyncStatus& s) { s.state = "syncing"; });

  const std::int64_t since = shadow.token;
  sync::Outcome<sync::FetchResult> fetched = sync::fetch_for_pass(backend, shadow);
  // A long exchange (a large library's first upload) is no error: the pass
  // goes on with what the bridge holds, and the status stays "syncing".
  const std::optional<std::string> still_running =
      !fetched.ok() && sync::BridgeClient::still_running(fetched.error())
          ? std::optional<std::string>("fetch: " + fetched.error())
          : std::nullopt;
  if (debugging()) {
    if (fetched.ok()) {
      const sync::FetchResult& f = fetched.value();
      line("Sync debug: fetch since " + std::to_string(since) + " -> " +
           std::to_string(f.records.size()) + " records, " + std::to_string(f.deleted_ids.size()) +
           " deletions, token " + std::to_string(f.next_token));
    } else {
      line("Sync debug: fetch since " + std::to_string(since) + " failed: " + fetched.error());
    }
  }

  AppState& app_state = managed<AppState>(app, "AppState");
  sync::SyncReport result;
  {
    std::unique_lock lock(app_state.db_mutex);
    if (app_state.poisoned) {
      lock.unlock();
      report_error(app, "database lock poisoned");
      return;
    }
    if (!app_state.db) {
      lock.unlock();
      if (debugging()) line("Sync debug: library not opened yet, skipping this round");
      return;
    }
    // Opened for reading only since the thread looked: nothing is applied,
    // and the thread says why once this cycle has returned.
    if (app_state.db->read_only()) return;
    LibraryTurns turns(app_state, lock);
    result = sync::sync_with(*app_state.db, backend, shadow, std::move(fetched), cache, &turns);
  }

  std::vector<std::string> errors = result.errors;
  if (still_running) std::erase(errors, *still_running);
  // Records left aside keep the status from saying all is synced.
  if (std::string problems = backend.record_problems(); !problems.empty()) {
    errors.push_back(std::move(problems));
  }
  // The bridge's mirror reaches the disk before the shadow that counts its
  // records as sent: after a kill the shadow never claims more than it holds.
  if (sync::Failure e = backend.flush()) {
    errors.push_back(*e);
  } else if (sync::Failure e = shadow_file.save(shadow)) {
    errors.push_back(*e);
  }
  // What the pass queued goes out now, not with the next cycle's fetch, and
  // the status waits for it: "ok" says the server has it all.
  sync::BridgeClient::Unsent unsent = backend.send_wait(still_running ? 0 : kSendWaitMs);
  if (result.applied != 0 || result.deleted_here != 0) emit(app, kLibraryChangedEvent, "null");
  if (errors.empty() &&
      result.pushed + result.applied + result.deleted_here + result.deleted_in_icloud != 0) {
    line("Sync: pushed " + std::to_string(result.pushed) + ", applied " +
         std::to_string(result.applied) + ", deleted here " + std::to_string(result.deleted_here) +
         ", deleted on the sync server " + std::to_string(result.deleted_in_icloud));
  }
  CycleOutcome outcome;
  outcome.errors = std::move(errors);
  outcome.still_running = still_running.has_value();
  outcome.unsent = unsent.count;
  outcome.unsent_reason = unsent.reason;
  for (const auto& [key, remote_digest] : shadow.waiting) {
    (key.starts_with(sync::kNoteType) ? outcome.waiting_notes : outcome.waiting_folders) += 1;
  }
  CycleStatus settled = cycle_status(outcome);
  if (settled.state == "error") line("Sync error: " + settled.detail);
  report(app, [&](SyncStatus& s) {
    s.pushed = static_cast<std::int64_t>(result.pushed);
    s.applied = static_cast<std::int64_t>(result.applied);
    s.state = settled.state;
    s.detail = settled.detail;
    if (settled.state == "ok") s.last_success_at = now_ms();
  });
}

}  // namespace

void cycle(AppHandle& app, sync::BridgeClient& backend, sync::Shadow& shadow,
           sync::ShadowFile& shadow_file, sync::LocalCache& cache) {
  // A failing cycle reports and the next one runs: nothing leaves the thread.
  try {
    run_cycle(app, backend, shadow, shadow_file, cache);
  } catch (const std::exception& e) {
    cache.invalidate();
    report_error(app, std::string("sync cycle failed: ") + e.what());
  } catch (...) {
    cache.invalidate();
    report_error(app, "sync cycle failed");
  }
}

void run_thread(AppHandle& app, std::shared_ptr<WakeChannel> channel,
                const std::filesystem::path& data_dir, std::int64_t interval_ms) {
  try {
    auto opened = sync::BridgeClient::open(data_dir / "cloudkit");
    // Without a server sync is off whatever the library; with one, a
    // library that cannot be written is said before anything is exchanged.
    const bool configured = opened.ok() || !sync::BridgeClient::unconfigured(opened.error());
    if (configured) {
      if (std::optional<std::string> reason = library_read_only(app)) {
        hold_read_only(app, *channel, *reason, interval_ms);
        return;  // releasing the backend shuts the bridge down
      }
    }
    if (!opened.ok()) {
      off(app, opened.error());
      return;
    }
    std::unique_ptr<sync::BridgeClient> backend = std::move(opened.value());
    auto stored = sync::ShadowFile::open(data_dir / "sync-shadow.json");
    if (!stored.ok()) {
      off(app, stored.error());
      return;  // releasing the backend shuts the bridge down
    }
    sync::Shadow shadow = std::move(stored.value().shadow);
    sync::ShadowFile shadow_file = std::move(stored.value().file);
    sync::LocalCache cache;
    // Another writer's change wakes the thread as Sync Now does.
    backend->watch_changes([channel] { channel->send(); });
    for (;;) {
      cycle(app, *backend, shadow, shadow_file, cache);
      if (std::optional<std::string> reason = library_read_only(app)) {
        hold_read_only(app, *channel, *reason, interval_ms);
        break;
      }
      if (channel->wait_for(interval_ms) == WakeChannel::Wait::Closed) break;
    }
  } catch (...) {
    // Only the set-up can get here (cycles catch their own); the thread ends.
  }
}

std::string start(AppHandle& app, const std::filesystem::path& data_dir) {
  SyncState& state = managed<SyncState>(app, "SyncState");
  auto channel = std::make_shared<WakeChannel>();
  {
    std::lock_guard lock(state.sender_mutex);
    state.sender.emplace(channel);
  }
  try {
    state.thread = std::thread(run_thread, std::ref(app), channel, data_dir, kCycleIntervalMs);
  } catch (const std::system_error&) {
    return "failed to spawn thread";
  }
  return "";
}

void stop(AppHandle& app) {
  SyncState* state = app.states().try_get<SyncState>();
  if (state == nullptr) return;
  close_sync_channel(*state);
  // A cycle may be waiting for an unreachable server: the waits end now.
  vxck_interrupt();
  if (state->thread.joinable()) state->thread.join();
}

}  // namespace vexalune::shell::sync_runtime
