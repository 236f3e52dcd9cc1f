// Before every fetch the bridge lets the sync engine fetch and send, keeps the
// engine's place in the database as its database token, and waits a bounded time for
// all of it.

#include <algorithm>

#include "bridge_store.h"

namespace vx::bridge {

namespace {

constexpr const char* kEmptyFetch = R"({"records":[],"deletedIds":[],"nextToken":0})";

// The database token: the database's epoch and the changes feed's sequence.
struct DatabaseToken {
  std::string epoch;
  Json seq;
};

std::vector<uint8_t> archive_database_token(const DatabaseToken& token) {
  std::string text = dump_compact(Json({{"epoch", token.epoch}, {"seq", token.seq}}));
  return std::vector<uint8_t>(text.begin(), text.end());
}

}  // namespace

void BridgeStore::refresh_sync() {
  queue_.sync([this] { last_error_.clear(); });
  std::shared_ptr<cloud::CouchSync> engine = queue_.sync([this] { return engine_; });
  if (!engine) return;

  std::shared_ptr<TaskSignal> signal;
  bool start = false;
  {
    std::lock_guard lock(tasks_mutex_);
    // A refresh still running from an earlier fetch is waited for, never
    // doubled: two would fetch and send the same changes side by side.
    signal = running_refresh_;
    if (!signal) {
      signal = std::make_shared<TaskSignal>();
      running_refresh_ = signal;
      start = true;
    }
  }
  if (start) {
    refresh_queue_.post([this, engine, signal] { run_refresh_task(*engine, *signal, true); });
  }
  if (!wait_for(*signal, limits_.refresh)) set_error(kRefreshTimeoutText);
}

void BridgeStore::poll_database_changes(cloud::CouchSync& engine) {
  // The engine's fetch is the one reading of the changes feed: the database token
  // follows its place instead of reading the feed a second time.
  std::optional<std::pair<std::string, Json>> position = engine.position();
  queue_.sync([&] {
    std::optional<std::vector<uint8_t>> token;
    if (position) token = archive_database_token({position->first, position->second});
    if (token == saved_.database_token) return;
    saved_.database_token = std::move(token);
    mark_changed_locked();
  });
}

std::string BridgeStore::fetch_json(const std::optional<std::string>& type_filter,
                                    const std::optional<int64_t>& since, bool changed_only) {
  refresh_sync();
  struct Gathered {
    std::vector<StoredRecord> records;
    std::vector<std::pair<std::string, std::string>> deleted;
    int64_t token = 0;
  };
  Gathered g = queue_.sync([&] {
    Gathered out;
    out.token = saved_.token;
    if (since && *since >= saved_.token) return out;
    for (const auto& [key, record] : saved_.records) {
      if (changed_only && since && record.changed_at <= *since) continue;
      if (!type_filter || record.record_type == *type_filter) out.records.push_back(record);
    }
    if (since) {
      for (const auto& [key, token] : saved_.deleted) {
        if (token <= *since) continue;
        std::size_t slash = key.find('/');
        if (slash == 0 || slash == std::string::npos || slash + 1 == key.size()) continue;
        out.deleted.emplace_back(key.substr(0, slash), key.substr(slash + 1));
      }
    }
    return out;
  });
  return answer_json(std::move(g.records), g.deleted, g.token);
}

std::string BridgeStore::records_json(const std::vector<std::string>& keys) {
  struct Gathered {
    std::vector<StoredRecord> records;
    int64_t token = 0;
  };
  Gathered g = queue_.sync([&] {
    Gathered out;
    out.token = saved_.token;
    for (const std::string& key : keys) {
      auto found = saved_.records.find(key);
      if (found != saved_.records.end()) out.records.push_back(found->second);
    }
    return out;
  });
  return answer_json(std::move(g.records), {}, g.token);
}

std::string BridgeStore::answer_json(
    std::vector<StoredRecord> records,
    const std::vector<std::pair<std::string, std::string>>& deleted, int64_t token) {
  // Record names are the library's ids: byte order is their code point order.
  std::stable_sort(
      records.begin(), records.end(),
      [](const StoredRecord& a, const StoredRecord& b) { return a.record_name < b.record_name; });
  try {
    Json out_records = Json::array();
    for (const auto& r : records) {
      out_records.push_back(
          {{"recordType", r.record_type}, {"recordName", r.record_name}, {"fields", r.fields}});
    }
    Json out_deleted = Json::array();
    for (const auto& [type, name] : deleted)
      out_deleted.push_back({{"recordType", type}, {"recordName", name}});
    return Json({{"records", std::move(out_records)},
                 {"deletedIds", std::move(out_deleted)},
                 {"nextToken", token}})
        .dump(-1, ' ', false, Json::error_handler_t::strict);
  } catch (const std::exception& e) {
    // The fixed empty answer must not pass for success.
    set_error(std::string("fetch: the answer could not be written: ") + e.what());
    return kEmptyFetch;
  }
}

}  // namespace vx::bridge
