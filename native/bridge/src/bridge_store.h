#pragma once
// The cloud bridge's one object: the mirror of the cloud records and its
// file, the sync engine it owns and is the delegate of, and the error text.
// Every field lives on the bridge's serial queue; the refresh, the account
// request and the watcher run on serial queues of their own, owned and
// joined here.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "cloud/couch_client.h"
#include "cloud/couch_sync.h"
#include "cloud/sync_config.h"
#include "mirror.h"
#include "vx/serial_queue.h"
#include "vxck.h"

namespace vx::bridge {

// How long a fetch waits for its refresh and the account query for its answer.
struct BridgeLimits {
  std::chrono::milliseconds refresh{30000};
  std::chrono::milliseconds account{8000};
};

class BridgeStore final : public cloud::CouchSyncDelegate {
 public:
  BridgeStore();
  // Stops the watcher, then waits for the refresh and the account request
  // still running and joins their threads.
  ~BridgeStore() override;

  // The bridge of the process, made on first use and never destroyed.
  static BridgeStore& shared();

  // 0 started (or already started), 1 directory not made, 3 no server configured.
  int start(const std::string& bridge_dir);
  // The same with a given configuration.
  int start_with(const std::string& bridge_dir, const cloud::SyncConfig& config);
  void shutdown();

  void set_error(const std::string& text);
  // The error text; reading it leaves it in place.
  std::string last_error();
  // Ends every wait for the refresh, the send or the account at once, as if
  // its limit had passed, now and from now on: quitting waits for no server.
  void interrupt();

  // Writes the mirror file when the mirror changed since its last write, with
  // the engine's latest state; false with the error text when that failed.
  // Changes are written in one go here, at the end of each refresh and at
  // shutdown: one rewrite per batch, not per change. A crash before the
  // write loses nothing that cannot be had again: the sync pass flushes
  // before it saves the shadow that counts its records as sent, so unwritten
  // local changes are handed over again; fetched records and the engine's
  // place in the feed live in the same file, so the old place reads them
  // again; a lost new revision brings back the server's conflict, whose
  // version gives it again.
  bool flush();

  // The status word and the note; may wait for the account's answer.
  std::pair<std::string, std::string> account_status_sync();

  int upsert(std::string_view type, std::string_view fields_json);
  int remove(std::string_view type, std::string_view name);

  // The wire fetch JSON after a refresh. With `since`, every record once
  // anything changed after it; with `changed_only` as well, only the records
  // that changed after it.
  std::string fetch_json(const std::optional<std::string>& type_filter,
                         const std::optional<int64_t>& since, bool changed_only = false);
  // The wire fetch JSON of the mirrored records under these keys ("Type/name"),
  // as the mirror holds them now: no refresh, no deletions.
  std::string records_json(const std::vector<std::string>& keys);
  void refresh_sync();
  void poll_database_changes(cloud::CouchSync& engine);
  // Keeps a long-poll on the database's changes open and calls `on_change` (on
  // the watcher's thread) when another writer changed the database, and once
  // after the server is back from an outage; replaces an earlier watcher.
  void watch_changes(std::function<void()> on_change);
  void stop_watching();
  // Sends the pending changes in the background now, after the refresh that
  // runs when there is one.
  void send_soon();
  // Sends the pending changes now and waits up to `limit` for the send to
  // end: how many changes still wait to be sent, and, when any do, why the
  // last send stopped ("" when it did not fail; kRefreshTimeoutText when it
  // goes on past the wait).
  std::pair<int64_t, std::string> send_and_wait(std::chrono::milliseconds limit);
  // The records sync leaves aside for now, in words for the status: empty
  // when there are none.
  std::string record_problems_text();

  // The sync engine's delegate.
  void handle_event(const cloud::EngineEvent& event, cloud::CouchSync& engine) override;
  std::optional<cloud::RecordChangeBatch> next_record_change_batch(
      const cloud::SendContext& context, cloud::CouchSync& engine) override;

  // For tests: shorter waits, and a look at the state on the queue.
  void set_limits(BridgeLimits limits) { limits_ = limits; }
  template <class F>
  auto inspect(F&& block) {
    return queue_.sync([&] { return block(saved_, last_error_); });
  }
  std::shared_ptr<cloud::CouchSync> engine();
  // How many times the mirror file has been written.
  int mirror_writes() {
    return queue_.sync([this] { return mirror_writes_; });
  }

 private:
  struct EventWork {
    bool database_save_needed = false;
    std::vector<cloud::PendingRecordChange> changes_to_queue;
  };

  // On the queue only. `mark_changed_locked` notes that the file is behind;
  // `persist_locked` writes it when it is.
  void mark_changed_locked() { dirty_ = true; }
  bool persist_locked();
  std::string answer_json(std::vector<StoredRecord> records,
                          const std::vector<std::pair<std::string, std::string>>& deleted,
                          int64_t token);
  // A record from the server as the mirror keeps it, its file copied into
  // ck-assets; none, with the error text set, when that copy fails.
  std::optional<StoredRecord> stored_from_server_locked(const cloud::CloudRecord& record);
  void accept_remote_locked(const cloud::CloudRecord& record, cloud::CouchSync& engine);
  void tombstone_locked(const std::string& key);
  // Stores a record under the next change token, over any tombstone.
  void put_record_locked(const std::string& key, StoredRecord record);
  // What an event does to the mirror; false when it changed nothing.
  bool event_work_locked(const cloud::EngineEvent& event, cloud::CouchSync& engine,
                         EventWork& work);
  void database_deleted_locked(EventWork& work);
  void failed_save_locked(const cloud::FailedSave& failed, EventWork& work);

  BridgeLimits limits_;
  vx::SerialQueue queue_;
  Mirror saved_;
  std::shared_ptr<cloud::CouchClient> client_;
  std::shared_ptr<cloud::CouchSync> engine_;
  std::optional<std::filesystem::path> file_url_;
  std::optional<std::filesystem::path> bridge_dir_;
  std::string last_error_;
  bool started_ = false;
  bool dirty_ = false;  // the mirror changed since the file was written
  int mirror_writes_ = 0;

  // The end of a task that callers wait for up to a limit; the task may
  // outlive the wait (a timed-out fetch), and a later caller waits on the
  // one still running instead of starting another.
  struct TaskSignal {
    std::mutex mutex;
    std::condition_variable cv;
    bool done = false;
  };
  // Waits for `signal` up to `limit`, or less once interrupted; true when
  // the task ended.
  bool wait_for(TaskSignal& signal, std::chrono::milliseconds limit);
  static void finish(TaskSignal& signal);

  // The signal of the refresh running now, which a later fetch waits on.
  std::mutex tasks_mutex_;
  std::shared_ptr<TaskSignal> running_refresh_;
  bool send_again_ = false;   // the running task sends once more at its end
  std::string send_failure_;  // why the last send of its own stopped, or ""
  void run_refresh_task(cloud::CouchSync& engine, TaskSignal& signal, bool with_fetch);

  // The account request running now and its answer, under tasks_mutex_.
  struct AccountRequest {
    TaskSignal signal;
    cloud::AccountAnswer answer;
  };
  std::shared_ptr<AccountRequest> running_account_;
  std::atomic<bool> interrupted_{false};
  std::atomic<bool> watch_stop_{false};

  // Last: they stop first, while everything their tasks use is still there.
  // One refresh task at a time, one account request, and the long-poll.
  vx::SerialQueue refresh_queue_;
  vx::SerialQueue account_queue_;
  vx::SerialQueue watch_queue_;
};

// Why sync is off without a server, naming the settings file.
inline std::string no_server_text() {
  return "no sync server is configured: set url= and user= in " + cloud::sync_ini_path().string() +
         " and the password in the keyring";
}
inline constexpr const char* kRefreshTimeoutText = VXCK_STILL_RUNNING_TEXT;

}  // namespace vx::bridge
