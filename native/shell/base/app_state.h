#pragma once
// The shell's managed state for the library: the two paths and the one
// database connection behind one mutex.

#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <optional>

#include "listing_cancels.h"
#include "vx/database.h"

namespace vexalune::shell {

struct AppState {
  AppState(std::filesystem::path db, std::filesystem::path attachments, bool owner = false)
      : db_path(std::move(db)), attachments_dir(std::move(attachments)), owns_data_dir(owner) {}

  const std::filesystem::path db_path;
  const std::filesystem::path attachments_dir;
  // True when this process holds the data directory's owner lock: only then
  // does opening the library sweep files left by cut-short writes.
  const bool owns_data_dir;

  // The only exclusion for the library: every store command holds it for its
  // whole call, the sync pass between two of its steps.
  std::mutex db_mutex;
  // Callers blocked in lock_library: a sync pass that sees one lets it in
  // before its next step.
  std::atomic<int> library_waiters{0};
  // Signalled when the last of those callers has the mutex, so that a pass
  // that gave its turn takes the library back without polling.
  std::mutex waiters_mutex;
  std::condition_variable waiters_gone;

  std::unique_lock<std::mutex> lock_library() {
    library_waiters.fetch_add(1);
    std::unique_lock lock(db_mutex);
    if (library_waiters.fetch_sub(1) == 1) {
      // Taken between the count and the signal: a pass that saw the old
      // count is already waiting and cannot miss it.
      std::lock_guard waiting(waiters_mutex);
      waiters_gone.notify_all();
    }
    return lock;
  }
  // Set when a holder ended abnormally while holding the mutex; never
  // cleared. Guarded by db_mutex.
  bool poisoned = false;
  // Empty until the first successful vx_initialize, then never emptied.
  std::optional<vx::Database> db;
  // The library opened ahead of the page's vx_initialize, which takes it.
  // Guarded by db_mutex.
  std::optional<vx::Database> opened_ahead;
  // The listings a window may still stop; used without db_mutex.
  ListingCancels listing_cancels;
};

}  // namespace vexalune::shell
