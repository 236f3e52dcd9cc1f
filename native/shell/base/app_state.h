#pragma once
// The shell's managed state for the library: the two paths and the one
// database connection behind one mutex.

#include <filesystem>
#include <mutex>
#include <optional>

#include "vx/database.h"

namespace vexalune::shell {

struct AppState {
  AppState(std::filesystem::path db, std::filesystem::path attachments)
      : db_path(std::move(db)), attachments_dir(std::move(attachments)) {}

  const std::filesystem::path db_path;
  const std::filesystem::path attachments_dir;

  // The only exclusion for the library: every store command holds it for its
  // whole call, the sync cycle while it pulls and pushes.
  std::mutex db_mutex;
  // Set when a holder ended abnormally while holding the mutex; never
  // cleared. Guarded by db_mutex.
  bool poisoned = false;
  // Empty until the first successful vx_initialize, then never emptied.
  std::optional<vx::Database> db;
};

}  // namespace vexalune::shell
