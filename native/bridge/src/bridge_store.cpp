/*
 * Keeps a local mirror of the records, changes it on one serial queue and passes each local change
 * on to the sync engine. Starting loads the mirror file and builds the client and the engine from
 * it; upserts and removals then edit the mirror inside a queue block and call the engine after
 * that block has ended. Changes only mark the mirror as dirty, and flush writes them out together.
 * The account query runs on a queue of its own, where callers share one request and wait for it
 * with a limit. Methods ending in _locked expect to be on the state queue already.
 */
#include "bridge_store.h"

#include <unistd.h>

#include <fstream>
#include <sstream>

#include "durable_file.h"

namespace vx::bridge {

namespace {

std::string keyring_not_running_text(const std::string& user) {
  return "the desktop keyring is not running: no Secret Service (GNOME Keyring, KeePassXC or "
         "another) answered, so the sync password of " +
         user +
         " cannot be read; start one and store the password with secret-tool, or set "
         "VEXALUNE_SYNC_PASSWORD";
}

// Why the server refused a user whose password the keyring did not give.
std::string keyring_missing_text(const cloud::SyncConfig& config) {
  if (config.keyring_error.empty()) return "the keyring holds no sync password";
  return "the keyring gave no sync password (" + config.keyring_error + ")";
}

}  // namespace

BridgeStore::BridgeStore() = default;

BridgeStore::~BridgeStore() {
  // The watcher first: its long-poll ends at once. Then the tasks, which may
  // still be on the network, and last the state queue they use.
  stop_watching();
  refresh_queue_.stop();
  account_queue_.stop();
  queue_.stop();
}

BridgeStore& BridgeStore::shared() {
  // Never destroyed: the process may end while a refresh is still on the
  // network, and quitting does not wait for a server.
  static BridgeStore* store = new BridgeStore();
  return *store;
}

// Returns early so that a started bridge does not load the settings again. Another thread may
// start it between this check and the next queue block, which is why start_with checks started_
// once more.
int BridgeStore::start(const std::string& bridge_dir) {
  bool started = queue_.sync([this] { return started_; });
  if (started) return 0;
  return start_with(bridge_dir, cloud::load_sync_config());
}

int BridgeStore::start_with(const std::string& bridge_dir, const cloud::SyncConfig& config) {
  return queue_.sync([&]() -> int {
    if (started_) return 0;
    // Checked before the directory is touched, so a refusal with 3 changes nothing but the error
    // text, and a later call can still start the bridge.
    if (!config.has_server()) {
      last_error_ = no_server_text();
      return 3;
    }
    std::filesystem::path dir(bridge_dir);
    std::error_code ec;
    // An empty path needs its own error: joined with the file name it would give a relative path,
    // and the mirror would land in the working directory.
    if (dir.empty()) {
      ec = std::make_error_code(std::errc::no_such_file_or_directory);
    } else {
      std::filesystem::create_directories(dir, ec);
    }
    if (ec) {
      last_error_ = "create app support: " + ec.message();
      return 1;
    }
    bridge_dir_ = dir;
    file_url_ = dir / kMirrorFileName;
    // A file that is absent or cannot be decoded is no error: saved_ stays as it is, which on a
    // first start means an empty mirror.
    std::ifstream in(*file_url_, std::ios::binary);
    if (in) {
      std::stringstream text;
      text << in.rdbuf();
      if (auto mirror = decode_mirror(text.str())) saved_ = std::move(*mirror);
    }
    bool fresh = !saved_.state.has_value();
    client_ = std::make_shared<cloud::CouchClient>(config, kDatabaseName);
    // The engine gets this store as its delegate, so the store must outlive every holder of the
    // engine pointer, including callers that copied it.
    engine_ = std::make_shared<cloud::CouchSync>(client_, kDatabaseName, saved_.state, *this,
                                                 dir / "ck-cache");
    // On the queue now: the state update waits for the engine's next report.
    if (fresh) engine_->add_pending_database_save(false);
    started_ = true;
    last_error_.clear();
    return 0;
  });
}

// The order matters: flush needs engine_ to report its state, so the engine is dropped only
// afterwards. A failed write does not stop the shutdown; it leaves its error text and dirty_ set.
// The reset drops only this reference, and a call that already copied the pointer keeps the engine
// alive until it returns.
void BridgeStore::shutdown() {
  stop_watching();
  flush();
  queue_.sync([this] {
    engine_.reset();
    started_ = false;
  });
}

bool BridgeStore::flush() {
  // The engine reports its pending state first, so the file holds the queued
  // changes together with the records they name.
  if (std::shared_ptr<cloud::CouchSync> engine = queue_.sync([this] { return engine_; })) {
    engine->report_state_if_changed();
  }
  return queue_.sync([this] { return persist_locked(); });
}

std::shared_ptr<cloud::CouchSync> BridgeStore::engine() {
  return queue_.sync([this] { return engine_; });
}

void BridgeStore::set_error(const std::string& text) {
  queue_.sync([&] { last_error_ = text; });
}

std::string BridgeStore::last_error() {
  return queue_.sync([this] { return last_error_; });
}

void BridgeStore::interrupt() {
  // Set before the running tasks are collected, so that a wait beginning after this point sees the
  // flag in its first check and does not sleep.
  interrupted_ = true;
  std::vector<std::shared_ptr<TaskSignal>> waited;
  {
    std::lock_guard lock(tasks_mutex_);
    if (running_refresh_) waited.push_back(running_refresh_);
    // This shared pointer points at the signal member but owns the whole request, so the request
    // cannot be freed before it is notified.
    if (running_account_) waited.emplace_back(running_account_, &running_account_->signal);
  }
  // Under each signal's lock, so that no waiter misses the flag.
  for (const std::shared_ptr<TaskSignal>& signal : waited) {
    std::lock_guard lock(signal->mutex);
    signal->cv.notify_all();
  }
}

// Returns done and not the reason for waking, so an interruption looks like a timeout: with a
// limit of 8000 ms and an interrupt after 200 ms, an unfinished task gives false at 200 ms. A task
// that has already ended gives true even when interrupted.
bool BridgeStore::wait_for(TaskSignal& signal, std::chrono::milliseconds limit) {
  std::unique_lock lock(signal.mutex);
  signal.cv.wait_for(lock, limit, [&] { return signal.done || interrupted_; });
  return signal.done;
}

void BridgeStore::finish(TaskSignal& signal) {
  {
    // Without the lock, done could change between a waiter's check and its sleep, and the
    // notification would be lost.
    std::lock_guard lock(signal.mutex);
    signal.done = true;
  }
  signal.cv.notify_all();
}

bool BridgeStore::persist_locked() {
  // Without a file path, before the first successful start, there is nowhere to write, and this
  // counts as success.
  if (!file_url_ || !dirty_) return true;
  // Only the records changed since the last write are serialised again; the
  // file is still replaced whole.
  if (auto error = write_file_durably_in_pieces(
          *file_url_, [this](const PieceSink& out) { write_mirror(saved_, out); })) {
    last_error_ = "local save: " + *error;
    return false;
  }
  // Cleared only after a successful write, so a failed one is tried again by the next flush.
  dirty_ = false;
  mirror_writes_ += 1;
  return true;
}

// Answers from the settings alone where it can, then joins or starts a request, waits for it, and
// turns the outcome into a status word and a note.
std::pair<std::string, std::string> BridgeStore::account_status_sync() {
  std::shared_ptr<cloud::CouchClient> client =
      queue_.sync([this] { return started_ ? client_ : nullptr; });
  if (!client) return {"restricted", "sync is not started"};
  const cloud::SyncConfig& config = client->config();
  // Nothing is asked of the server with an address that holds a password.
  if (cloud::url_has_user_info(config.url)) return {"restricted", cloud::user_info_refusal_text()};
  if (config.password.empty() && config.keyring == cloud::KeyringAnswer::NotRunning) {
    return {"noAccount", keyring_not_running_text(config.user)};
  }

  // A request still running from an earlier call that stopped waiting is
  // waited for, never doubled.
  std::shared_ptr<AccountRequest> request;
  bool start = false;
  {
    // Looking for a running request and registering a new one happen under one lock; otherwise two
    // callers could both post one.
    std::lock_guard lock(tasks_mutex_);
    request = running_account_;
    if (!request) {
      request = std::make_shared<AccountRequest>();
      running_account_ = request;
      start = true;
    }
  }
  if (start) {
    // The task holds its own reference to the request, because the caller may stop waiting and
    // return first. The answer is stored before finish sets done, so a waiter that sees done reads
    // a complete answer. A call arriving after running_account_ is cleared starts a new request.
    account_queue_.post([this, request, client] {
      cloud::AccountAnswer answer = client->account();
      {
        std::lock_guard signal(request->signal.mutex);
        request->answer = std::move(answer);
      }
      {
        std::lock_guard tasks(tasks_mutex_);
        if (running_account_ == request) running_account_.reset();
      }
      finish(request->signal);
    });
  }
  cloud::AccountAnswer answer;
  const bool done = wait_for(request->signal, limits_.account);
  if (done) {
    // When the wait ran out this copy is skipped and answer keeps its default value; the late task
    // still writes to the request, not to this local.
    std::lock_guard lock(request->signal.mutex);
    answer = request->answer;
  }
  // Texts that name the server the user configured and where that is set.
  const std::string server = "the sync server " + cloud::url_for_text(client->url());
  const std::string settings = " (" + cloud::sync_ini_path().string() + ")";
  auto with_error = [&](std::string text) {
    return answer.error.empty() ? text : text + ": " + answer.error;
  };
  switch (answer.state) {
    case cloud::AccountState::Available:
      return {"ready", "syncing with " + server + " as " + client->user()};
    case cloud::AccountState::Restricted:
      return {"restricted",
              with_error(server + " does not let " + client->user() + " use its sync database")};
    case cloud::AccountState::NoAccount:
      if (client->user().empty()) {
        return {"noAccount", "no sync user is set: add user= to sync.ini" + settings +
                                 " and the password to the keyring"};
      }
      // A missing password alone does not prevent the request. Only once the server has answered
      // with a refusal does the note name the keyring as the cause.
      if (config.password.empty() && config.keyring == cloud::KeyringAnswer::Missing) {
        return {"noAccount", server + " refused " + client->user() + ": " +
                                 keyring_missing_text(config) +
                                 " for this server and user; store it with secret-tool"};
      }
      return {"noAccount", server + " refused the password of " + client->user() +
                               ": check the user in sync.ini" + settings +
                               " and the password in the keyring"};
    case cloud::AccountState::TemporarilyUnavailable:
      if (answer.certificate) {
        return {"restricted", with_error(server + " sent a certificate that failed verification")};
      }
      return {"restricted", with_error(server + " cannot be reached")};
    case cloud::AccountState::Unknown:
      return {"restricted",
              with_error(done ? server + " gave no usable answer"
                              : server + " did not answer within " +
                                    std::to_string((limits_.account.count() + 999) / 1000) + " s")};
  }
  return {"restricted", "unknown account status"};
}

// All checks come before the first change to the mirror, so a refused record leaves no trace but
// the error text. Success leaves the error text as it was.
int BridgeStore::upsert(std::string_view type, std::string_view fields_json) {
  if (!is_sync_type(type)) {
    set_error("unsupported recordType");
    return 1;
  }
  JsonParse parsed = parse_json(fields_json);
  Json* object = std::get_if<Json>(&parsed);
  if (object == nullptr || !object->is_object()) {
    set_error("invalid record JSON");
    return 1;
  }
  auto id = object->find("id");
  if (id == object->end() || !id->is_string() || id->get<std::string>().empty()) {
    set_error("id required");
    return 1;
  }
  // The path is optional, but when present it must name a regular file that can be read at the
  // time of this call.
  if (type == "Attachment" && object->contains("assetPath")) {
    const Json& path = (*object)["assetPath"];
    if (!path.is_string() || path.get<std::string>().empty()) {
      set_error("assetPath must be a non-empty string");
      return 1;
    }
    std::filesystem::path file(path.get<std::string>());
    std::error_code ec;
    if (!std::filesystem::is_regular_file(file, ec) || ::access(file.c_str(), R_OK) != 0) {
      set_error("asset file missing or unreadable: " + path.get<std::string>());
      return 1;
    }
  }
  StoredRecord record;
  record.record_type = std::string(type);
  // Read before the move below, since id points into the object that is moved from.
  record.record_name = id->get<std::string>();
  record.fields = std::move(*object);
  const Json* updated = record.fields.contains("updatedAt") ? &record.fields["updatedAt"] : nullptr;
  // A record without a usable updatedAt gets the current time.
  record.updated_at = row_updated_at(updated).value_or(reference_now());
  cloud::RecordID record_id{record.record_type, record.record_name};

  std::shared_ptr<cloud::CouchSync> engine = queue_.sync([&] {
    std::string key = record.key();
    auto old = saved_.records.find(key);
    // The new record replaces the stored one whole, so its system_fields must be carried over here
    // or they would be lost with each local edit.
    if (old != saved_.records.end()) record.system_fields = old->second.system_fields;
    put_record_locked(key, std::move(record));
    return engine_;
  });
  // The engine hears of the change only after the mirror holds the record. Before a start or after
  // a shutdown there is no engine, and the record is kept in the mirror alone.
  if (engine) {
    engine->add_pending_record_changes({{cloud::PendingRecordChange::Kind::Save, record_id}},
                                       false);
  }
  return 0;
}

// Each change takes the next token: with token at 41, the record is stored with changed_at 42.
// Erasing the tombstone keeps a key from being both present and deleted.
void BridgeStore::put_record_locked(const std::string& key, StoredRecord record) {
  saved_.token += 1;
  record.changed_at = saved_.token;
  // A copy of a stored record brings that record's text along.
  record.file_text.reset();
  saved_.records[key] = std::move(record);
  saved_.deleted.erase(key);
  mark_changed_locked();
}

// Records only the deletion and its token; the caller must erase the record itself, as remove
// does.
void BridgeStore::tombstone_locked(const std::string& key) {
  saved_.token += 1;
  saved_.deleted[key] = saved_.token;
  mark_changed_locked();
}

// A name the mirror does not hold is no error: it still gets a tombstone and a queued deletion,
// and a repeated removal moves the tombstone to a newer token.
int BridgeStore::remove(std::string_view type, std::string_view name) {
  if (!is_sync_type(type)) {
    set_error("unsupported recordType");
    return 1;
  }
  cloud::RecordID record_id{std::string(type), std::string(name)};
  std::shared_ptr<cloud::CouchSync> engine = queue_.sync([&] {
    std::string key = record_id.type + "/" + record_id.name;
    saved_.records.erase(key);
    tombstone_locked(key);
    return engine_;
  });
  if (engine) {
    engine->add_pending_record_changes({{cloud::PendingRecordChange::Kind::Delete, record_id}},
                                       false);
  }
  return 0;
}

}  // namespace vx::bridge
