// Before every fetch the bridge lets the sync engine fetch and send, then
// reads the zone's changes itself, and waits a bounded time for all of it.

#include <algorithm>
#include <thread>

#include "bridge_store.h"
#include "cloud/record_doc.h"

namespace vx::bridge {

namespace {

constexpr const char* kEmptyFetch = R"({"records":[],"deletedIds":[],"nextToken":0})";

// The zone token: the zone's epoch and the changes feed's sequence.
struct ZoneToken {
  std::string epoch;
  Json seq;
};

std::optional<ZoneToken> unarchive_zone_token(const std::optional<std::vector<uint8_t>>& bytes) {
  if (!bytes) return std::nullopt;
  JsonParse parsed =
      parse_json(std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
  const Json* value = std::get_if<Json>(&parsed);
  if (value == nullptr || !value->is_object() || !value->contains("epoch") ||
      !(*value)["epoch"].is_string() || !value->contains("seq")) {
    return std::nullopt;
  }
  return ZoneToken{(*value)["epoch"].get<std::string>(), (*value)["seq"]};
}

std::vector<uint8_t> archive_zone_token(const ZoneToken& token) {
  std::string text = dump_compact(Json({{"epoch", token.epoch}, {"seq", token.seq}}));
  return std::vector<uint8_t>(text.begin(), text.end());
}

}  // namespace

void BridgeStore::refresh_sync() {
  queue_.sync([this] { last_error_.clear(); });
  std::shared_ptr<cloud::SyncEngine> engine = queue_.sync([this] { return engine_; });
  if (!engine) return;

  struct Signal {
    std::mutex mutex;
    std::condition_variable cv;
    bool done = false;
  };
  auto signal = std::make_shared<Signal>();
  {
    std::lock_guard lock(tasks_mutex_);
    ++running_tasks_;
  }
  std::thread([this, engine, signal] {
    try {
      engine->fetch_changes();
      engine->send_changes();
      poll_zone_changes(*engine);
    } catch (const std::exception& e) {
      set_error(e.what());
    }
    // One rewrite for everything the refresh brought, also when it ran late.
    flush();
    {
      std::lock_guard lock(signal->mutex);
      signal->done = true;
    }
    signal->cv.notify_all();
    std::lock_guard lock(tasks_mutex_);
    --running_tasks_;
    tasks_done_.notify_all();
  }).detach();

  std::unique_lock lock(signal->mutex);
  if (!signal->cv.wait_for(lock, limits_.refresh, [&] { return signal->done; })) {
    lock.unlock();
    set_error(kRefreshTimeoutText);
  }
}

void BridgeStore::poll_zone_changes(cloud::SyncEngine& engine) {
  const cloud::CouchClient& client = engine.client();
  std::optional<ZoneToken> token =
      queue_.sync([this] { return unarchive_zone_token(saved_.zone_token); });
  std::string epoch;
  try {
    epoch = client.read_epoch();
  } catch (const cloud::CloudFailure& failure) {
    if (failure.code() == cloud::kZoneNotFound) return;
    throw;
  }
  for (;;) {
    if (token && token->epoch != epoch) {
      // The token belongs to a zone that was deleted and made again.
      queue_.sync([this] { saved_.zone_token.reset(); });
      token.reset();
    }
    cloud::ChangesPage page;
    try {
      page = client.changes(token ? token->seq : Json(0), cloud::kChangesPageSize);
    } catch (const cloud::CloudFailure& failure) {
      if (failure.code() == cloud::kZoneNotFound) return;
      throw;
    }
    std::vector<cloud::CloudRecord> modifications;
    std::vector<std::string> failures;
    std::vector<cloud::RecordID> deletions;
    std::vector<std::filesystem::path> downloads;
    for (const cloud::ChangesEntry& entry : page.entries) {
      auto id = cloud::record_id_from_doc_id(entry.doc_id);
      if (!id) continue;
      if (entry.deleted) {
        deletions.push_back(*id);
        continue;
      }
      cloud::CloudRecord record = cloud::record_from_doc(*id, entry.doc);
      if (cloud::doc_has_asset(entry.doc)) {
        try {
          record.asset_file = engine.download_asset(entry.doc_id);
          downloads.push_back(*record.asset_file);
        } catch (const cloud::CloudFailure& failure) {
          failures.push_back(failure.what());
          continue;
        }
      }
      modifications.push_back(std::move(record));
    }
    ZoneToken next{epoch, page.last_seq};
    std::optional<std::string> page_error = queue_.sync([&]() -> std::optional<std::string> {
      std::optional<std::string> error;
      for (const auto& record : modifications) accept_remote_locked(record, engine);
      if (!failures.empty()) error = failures.back();
      for (const auto& id : deletions) {
        std::string key = id.type + "/" + id.name;
        if (saved_.records.erase(key) > 0) tombstone_locked(key);
      }
      if (!error) saved_.zone_token = archive_zone_token(next);
      mark_changed_locked();
      return error;
    });
    std::error_code ignored;
    for (const auto& p : downloads) std::filesystem::remove(p, ignored);
    if (page_error) {
      set_error("zone poll: " + *page_error);
      return;
    }
    if (!page.more) return;
    token = next;
  }
}

std::string BridgeStore::fetch_json(const std::optional<std::string>& type_filter,
                                    const std::optional<int64_t>& since) {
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
  // Record names are the library's ids: byte order is their code point order.
  std::stable_sort(
      g.records.begin(), g.records.end(),
      [](const StoredRecord& a, const StoredRecord& b) { return a.record_name < b.record_name; });
  try {
    Json records = Json::array();
    for (const auto& r : g.records) {
      records.push_back(
          {{"recordType", r.record_type}, {"recordName", r.record_name}, {"fields", r.fields}});
    }
    Json deleted = Json::array();
    for (const auto& [type, name] : g.deleted)
      deleted.push_back({{"recordType", type}, {"recordName", name}});
    return Json({{"records", std::move(records)},
                 {"deletedIds", std::move(deleted)},
                 {"nextToken", g.token}})
        .dump(-1, ' ', false, Json::error_handler_t::strict);
  } catch (const std::exception& e) {
    // The fixed empty answer must not pass for success.
    set_error(std::string("fetch: the answer could not be written: ") + e.what());
    return kEmptyFetch;
  }
}

}  // namespace vx::bridge
