#pragma once
// What every store command shares: the lock over the database slot, the
// reply forms and the two ways of adding a command to the table.

#include <mutex>
#include <optional>

#include "store_commands.h"

namespace vexalune::shell {

// Runs `work` on the open database under the mutex. A holder that ends by an
// exception marks the mutex poisoned for the rest of the process.
template <class Work>
Reply with_database(AppState& state, Work work) {
  std::unique_lock lock = state.lock_library();
  if (state.poisoned) return reject_with(vx::NativeError::persistence("state lock poisoned"));
  if (!state.db) return reject_with(vx::NativeError::persistence("Database not initialized"));
  try {
    return work(*state.db);
  } catch (...) {
    state.poisoned = true;
    throw;
  }
}

// As with_database, for a command that writes: a library opened for reading
// only refuses it at once, before anything is tried on the disk.
template <class Work>
Reply with_writable_database(AppState& state, Work work) {
  return with_database(state, [&](vx::Database& db) -> Reply {
    if (const std::optional<std::string>& reason = db.read_only()) {
      return reject_with(vx::NativeError::persistence(vx::Database::read_only_refusal(*reason)));
    }
    return work(db);
  });
}

// The refusal of a write to this library, when it is read-only: for a
// command that would ask the user something before it writes.
inline std::optional<Reply> refuse_if_read_only(AppState& state) {
  std::unique_lock lock = state.lock_library();
  if (state.poisoned || !state.db || !state.db->read_only()) return std::nullopt;
  return reject_with(
      vx::NativeError::persistence(vx::Database::read_only_refusal(*state.db->read_only())));
}

template <class T>
Reply reply_with(vx::Result<T> result) {
  if (!result.ok()) return reject_with(result.error());
  return resolve_with(vx::to_json_text(result.value()));
}

inline Reply reply_with(vx::Status status) {
  if (!status.ok()) return reject_with(status.error());
  return resolve_null();
}

// Adds a store command that takes no payload.
template <class Op>
void add_plain(Dispatcher& d, const char* name, Op op) {
  d.add({name, RunsOn::StoreWorker,
         [op](CommandContext& ctx) { return with_database(ctx.state<AppState>(), op); }});
}

// Adds a store command whose payload is read before the lock.
template <class Reader, class Op>
void add_with_payload(Dispatcher& d, const char* name, Reader reader, Op op) {
  d.add({name, RunsOn::StoreWorker, [reader, op](CommandContext& ctx) {
           auto payload = ctx.payload(reader);
           AppState& state = ctx.state<AppState>();
           return with_database(state, [&](vx::Database& db) { return op(db, payload); });
         }});
}

// Adds a store command that writes, with its payload read before the lock.
template <class Reader, class Op>
void add_write(Dispatcher& d, const char* name, Reader reader, Op op) {
  d.add({name, RunsOn::StoreWorker, [reader, op](CommandContext& ctx) {
           auto payload = ctx.payload(reader);
           AppState& state = ctx.state<AppState>();
           return with_writable_database(state, [&](vx::Database& db) { return op(db, payload); });
         }});
}

}  // namespace vexalune::shell
