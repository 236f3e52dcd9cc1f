// The bridge keeps one long-poll on the database's changes feed open, so another
// writer's change wakes the sync thread at once instead of at its next cycle.
// It also sends the changes a cycle hands over right away.

#include <thread>

#include "bridge_store.h"

namespace vx::bridge {

namespace {

// How long one long-poll waits on the server before it asks again.
constexpr std::chrono::milliseconds kWatchWait{25000};
// The waits after a failed long-poll: doubled from the first up to the last.
constexpr std::chrono::milliseconds kFirstWatchRetry{1000};
constexpr std::chrono::milliseconds kLastWatchRetry{60000};

}  // namespace

void BridgeStore::watch_changes(std::function<void()> on_change) {
  stop_watching();
  std::shared_ptr<cloud::CouchSync> engine = queue_.sync([this] { return engine_; });
  if (!engine || !on_change) return;
  watch_stop_ = false;
  watch_queue_.post([this, engine, on_change = std::move(on_change)] {
    Json since = "now";
    std::chrono::milliseconds retry = kFirstWatchRetry;
    bool failed = false;
    while (!watch_stop_) {
      try {
        auto [entries, next] = engine->client().wait_for_changes(since, kWatchWait, watch_stop_);
        since = next;
        bool theirs = failed;  // after an outage anything may have changed
        failed = false;
        retry = kFirstWatchRetry;
        for (const cloud::ChangesEntry& entry : entries) {
          if (!engine->is_own_revision(entry.doc_id, entry.rev)) theirs = true;
        }
        if (theirs && !watch_stop_) on_change();
      } catch (const std::exception&) {
        // Unreachable, or no database yet: ask again later, less often each time.
        failed = true;
        auto until = std::chrono::steady_clock::now() + retry;
        while (!watch_stop_ && std::chrono::steady_clock::now() < until) {
          std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        retry = std::min(retry * 2, kLastWatchRetry);
      }
    }
  });
}

void BridgeStore::stop_watching() {
  watch_stop_ = true;
  // Returns once the long-poll on the queue has ended.
  watch_queue_.sync([] {});
}

void BridgeStore::send_soon() {
  std::shared_ptr<cloud::CouchSync> engine = queue_.sync([this] { return engine_; });
  if (!engine || !engine->has_pending_record_changes()) return;
  auto signal = std::make_shared<TaskSignal>();
  {
    std::lock_guard lock(tasks_mutex_);
    if (running_refresh_) {
      // The task running now sends once more before it ends.
      send_again_ = true;
      return;
    }
    running_refresh_ = signal;
  }
  refresh_queue_.post([this, engine, signal] { run_refresh_task(*engine, *signal, false); });
}

std::pair<int64_t, std::string> BridgeStore::send_and_wait(std::chrono::milliseconds limit) {
  std::shared_ptr<cloud::CouchSync> engine = this->engine();
  if (!engine) return {0, ""};
  send_soon();
  std::shared_ptr<TaskSignal> signal;
  {
    std::lock_guard lock(tasks_mutex_);
    signal = running_refresh_;
  }
  const bool ended = !signal || wait_for(*signal, limit);
  auto unsent = static_cast<int64_t>(engine->pending_count());
  if (unsent == 0) return {0, ""};
  if (!ended) return {unsent, kRefreshTimeoutText};
  std::lock_guard lock(tasks_mutex_);
  return {unsent, send_failure_};
}

void BridgeStore::run_refresh_task(cloud::CouchSync& engine, TaskSignal& signal, bool with_fetch) {
  // A send of its own leaves the failure to the next refresh, which tries
  // again and reports it; the sender that waits for it reads it.
  auto send = [&] {
    try {
      engine.send_changes();
      std::lock_guard lock(tasks_mutex_);
      send_failure_.clear();
    } catch (const std::exception& e) {
      std::lock_guard lock(tasks_mutex_);
      send_failure_ = e.what();
    }
  };
  try {
    if (with_fetch) {
      engine.fetch_changes();
      engine.send_changes();
      poll_database_changes(engine);
    } else {
      send();
    }
  } catch (const std::exception& e) {
    set_error(e.what());
  }
  for (;;) {
    {
      std::lock_guard lock(tasks_mutex_);
      if (!send_again_) break;
      send_again_ = false;
    }
    send();
  }
  // One rewrite for everything the task brought, also when it ran late.
  flush();
  {
    std::lock_guard tasks(tasks_mutex_);
    if (running_refresh_.get() == &signal) running_refresh_.reset();
  }
  finish(signal);
}

}  // namespace vx::bridge
