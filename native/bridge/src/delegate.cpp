// The bridge as the sync engine's delegate: events reach the mirror under the
// conflict rule, and the records to send come from the mirror.

#include <cstdio>
#include <cstdlib>

#include "bridge_store.h"
#include "cloud/record_doc.h"

namespace vx::bridge {

namespace {

using cloud::PendingRecordChange;

bool is_newer(const StoredRecord& a, const StoredRecord& b) {
  return a.updated_at > b.updated_at;
}

PendingRecordChange save_of(const cloud::RecordID& id) {
  return {PendingRecordChange::Kind::Save, id};
}

}  // namespace

std::optional<StoredRecord> BridgeStore::stored_from_server_locked(
    const cloud::CloudRecord& record) {
  std::optional<StoredRecord> stored = stored_from_cloud(record);
  if (!stored) return std::nullopt;
  if (stored->record_type == "Attachment" && stored->fields.contains("assetPath")) {
    if (!bridge_dir_) {
      last_error_ = "asset copy: app support dir missing";
      return std::nullopt;
    }
    if (auto error = materialize_attachment_asset(*stored, *bridge_dir_)) {
      last_error_ = "asset copy: " + *error;
      return std::nullopt;
    }
  }
  return stored;
}

void BridgeStore::accept_remote_locked(const cloud::CloudRecord& record, cloud::CouchSync& engine) {
  std::optional<StoredRecord> incoming = stored_from_server_locked(record);
  if (!incoming) return;
  std::string key = incoming->key();
  auto local = saved_.records.find(key);
  if (local != saved_.records.end()) {
    if (engine.is_pending(save_of(record.id)) && is_newer(local->second, *incoming)) {
      // The pending save goes out later over the server's latest revision.
      local->second.system_fields = incoming->system_fields;
      return;
    }
    if (local->second.system_fields == incoming->system_fields) return;
  }
  put_record_locked(key, std::move(*incoming));
}

void BridgeStore::database_deleted_locked(EventWork& work) {
  work.database_save_needed = true;
  for (auto& [key, record] : saved_.records) {
    record.system_fields.reset();
    work.changes_to_queue.push_back(save_of({record.record_type, record.record_name}));
  }
}

void BridgeStore::failed_save_locked(const cloud::FailedSave& failed, EventWork& work) {
  std::string key = failed.record.id.type + "/" + failed.record.id.name;
  switch (failed.code) {
    case cloud::CloudFault::DatabaseNotFound:
      work.database_save_needed = true;
      [[fallthrough]];
    case cloud::CloudFault::UnknownItem: {
      auto entry = saved_.records.find(key);
      if (entry != saved_.records.end()) entry->second.system_fields.reset();
      work.changes_to_queue.push_back(save_of(failed.record.id));
      return;
    }
    case cloud::CloudFault::ServerRecordChanged: {
      auto local = saved_.records.find(key);
      // Without the server's version (its asset did not download), or with
      // a half-sent asset in its place, the save goes out again: the one
      // kept here is the only whole version there is.
      if (!failed.server_record || failed.server_record->fields.empty()) {
        if (local == saved_.records.end()) return;
        if (failed.server_record) {
          local->second.system_fields = system_fields_of(*failed.server_record);
        }
        work.changes_to_queue.push_back(save_of(failed.record.id));
        return;
      }
      std::optional<StoredRecord> incoming = stored_from_server_locked(*failed.server_record);
      if (!incoming) {
        work.changes_to_queue.push_back(save_of(failed.record.id));
        return;
      }
      if (local != saved_.records.end() && is_newer(local->second, *incoming)) {
        local->second.system_fields = system_fields_of(*failed.server_record);
        work.changes_to_queue.push_back(save_of(failed.record.id));
        return;
      }
      put_record_locked(key, std::move(*incoming));
      return;
    }
    default:
      // The engine keeps the change and tries it again later; the status
      // names it among the record problems.
      return;
  }
}

bool BridgeStore::event_work_locked(const cloud::EngineEvent& event, cloud::CouchSync& engine,
                                    EventWork& work) {
  using Kind = cloud::EngineEvent::Kind;
  switch (event.kind) {
    case Kind::StateUpdate:
      // Each fetch and send reports the state, mostly unchanged: the file
      // is not rewritten for that.
      if (saved_.state == event.state) return false;
      saved_.state = event.state;
      break;
    case Kind::AccountChange:
      if (event.account_change != cloud::EngineEvent::AccountChange::SignIn) {
        saved_.records.clear();
        saved_.token += 1;
      }
      break;
    case Kind::FetchedDatabaseChanges:
      for (const std::string& name : event.deleted_databases) {
        if (name == kDatabaseName) {
          database_deleted_locked(work);
          break;
        }
      }
      break;
    case Kind::FetchedRecordChanges:
      for (const auto& record : event.modifications) accept_remote_locked(record, engine);
      for (const auto& id : event.deletions) {
        // The record's identity holds its type, so only that entry goes.
        std::string key = id.type + "/" + id.name;
        if (saved_.records.erase(key) > 0) tombstone_locked(key);
      }
      break;
    case Kind::SentRecordChanges:
      for (const auto& saved : event.saved_records) {
        auto entry = saved_.records.find(saved.id.type + "/" + saved.id.name);
        if (entry != saved_.records.end()) entry->second.system_fields = system_fields_of(saved);
      }
      for (const auto& failed : event.failed_saves) failed_save_locked(failed, work);
      break;
  }
  return true;
}

void BridgeStore::handle_event(const cloud::EngineEvent& event, cloud::CouchSync& engine) {
  if (std::getenv("VEXALUNE_SYNC_DEBUG") != nullptr) {
    std::string line = "Sync debug: event " + event.description().substr(0, 400) + "\n";
    std::fputs(line.c_str(), stderr);
  }
  EventWork work;
  // Every event that changed the mirror, also one whose records the bridge
  // ignores, leaves the file to be rewritten.
  queue_.sync([&] {
    if (event_work_locked(event, engine, work)) mark_changed_locked();
  });
  if (work.database_save_needed) engine.add_pending_database_save();
  // The engine reports its state, the whole pending list, when the fetch or
  // send ends, not once per event.
  engine.add_pending_record_changes(work.changes_to_queue, false);
}

std::optional<cloud::RecordChangeBatch> BridgeStore::next_record_change_batch(
    const cloud::SendContext& context, cloud::CouchSync& engine) {
  constexpr std::size_t kMax = cloud::RecordChangeBatch::kMaxChanges;
  std::map<std::pair<std::string, std::string>, cloud::CloudRecord> records;
  std::vector<cloud::QueuedChange> changes;
  uint64_t looked_through = context.after;
  queue_.sync([&] {
    std::vector<PendingRecordChange> stale;
    // One batch's worth, read from the engine a batch at a time after the
    // changes this send looked at already: the rest waits for the next call.
    while (changes.size() < kMax) {
      std::vector<cloud::QueuedChange> next = engine.pending_after(looked_through, kMax);
      if (next.empty()) break;
      for (const cloud::QueuedChange& queued : next) {
        if (changes.size() == kMax) break;
        looked_through = queued.generation;
        const PendingRecordChange& change = queued.change;
        if (!context.scope_contains(change)) continue;
        if (change.kind == PendingRecordChange::Kind::Delete) {
          changes.push_back(queued);
          continue;
        }
        auto entry = saved_.records.find(change.id.type + "/" + change.id.name);
        if (entry == saved_.records.end()) {
          stale.push_back(change);
          continue;
        }
        records[{change.id.type, change.id.name}] = cloud_from_stored(entry->second);
        changes.push_back(queued);
      }
    }
    engine.remove_pending_record_changes(stale);
  });
  std::optional<cloud::RecordChangeBatch> batch = cloud::RecordChangeBatch::make(
      changes, [&](const cloud::RecordID& id) -> std::optional<cloud::CloudRecord> {
        auto found = records.find({id.type, id.name});
        if (found == records.end()) return std::nullopt;
        return found->second;
      });
  if (batch) batch->looked_through = looked_through;
  return batch;
}

std::string BridgeStore::record_problems_text() {
  std::shared_ptr<cloud::CouchSync> engine = queue_.sync([this] { return engine_; });
  if (!engine) return "";
  std::vector<cloud::CouchSync::RecordProblem> problems = engine->record_problems();
  constexpr std::size_t kNamed = 3;
  std::string text;
  for (std::size_t i = 0; i < problems.size() && i < kNamed; ++i) {
    const auto& p = problems[i];
    std::string what =
        p.id.type.empty() ? "record " + p.id.name : cloud::record_word(p.id.type) + " " + p.id.name;
    if (!text.empty()) text += "; ";
    text += p.incoming
                ? what + " on the sync server is skipped: " + p.reason + "; it is read again later"
                : "the sync server refused " + what + ": " + p.reason + "; it is sent again later";
  }
  if (problems.size() > kNamed) {
    text += "; and " + std::to_string(problems.size() - kNamed) + " more records";
  }
  return text;
}

}  // namespace vx::bridge
