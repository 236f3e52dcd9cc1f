#pragma once
// The bridge's sync with the user's database: it keeps the pending changes
// (the latest intent per record), its own place in the database's changes
// feed, and
// fetches and sends when asked. It reports what happened to its delegate as
// events, on the thread that asked, and takes the records to send from the
// delegate in batches. Its state serialisation lets a later engine resume.

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "cloud_types.h"
#include "couch_client.h"

namespace vx::cloud {

struct EngineEvent {
  enum class Kind {
    StateUpdate,
    AccountChange,
    FetchedDatabaseChanges,
    FetchedRecordChanges,
    SentRecordChanges
  };
  enum class AccountChange { SignIn, SignOut, SwitchAccounts };

  Kind kind = Kind::StateUpdate;
  std::string state;  // StateUpdate: the new serialisation
  AccountChange account_change = AccountChange::SignIn;
  std::vector<std::string> deleted_databases;  // FetchedDatabaseChanges
  std::vector<CloudRecord> modifications;      // FetchedRecordChanges
  std::vector<RecordID> deletions;             // FetchedRecordChanges
  std::vector<CloudRecord> saved_records;      // SentRecordChanges
  std::vector<FailedSave> failed_saves;        // SentRecordChanges

  // A short readable account of the event, for debugging.
  std::string description() const;
};

// A pending change and its generation: the changes were made in the order
// of their generations, and a record's change made again gets a new one.
struct QueuedChange {
  PendingRecordChange change;
  uint64_t generation = 0;
};

// Which pending changes the engine is sending now.
struct SendContext {
  std::function<bool(const PendingRecordChange&)> contains;
  // The changes up to this generation were looked at by this send already.
  uint64_t after = 0;
  bool scope_contains(const PendingRecordChange& change) const {
    return !contains || contains(change);
  }
};

struct RecordChangeBatch {
  std::vector<CloudRecord> records_to_save;
  std::vector<RecordID> records_to_delete;
  // The pending changes the batch carries, and the last generation looked
  // at to make it.
  std::vector<QueuedChange> changes;
  uint64_t looked_through = 0;

  // Most changes one batch carries.
  static constexpr std::size_t kMaxChanges = 200;
  // The batch of the given changes: saves whose record the provider gives,
  // and every deletion, up to kMaxChanges; none when that is nothing.
  static std::optional<RecordChangeBatch> make(
      const std::vector<QueuedChange>& changes,
      const std::function<std::optional<CloudRecord>(const RecordID&)>& provider);
};

class CouchSync;

class CouchSyncDelegate {
 public:
  virtual ~CouchSyncDelegate() = default;
  virtual void handle_event(const EngineEvent& event, CouchSync& engine) = 0;
  virtual std::optional<RecordChangeBatch> next_record_change_batch(const SendContext& context,
                                                                    CouchSync& engine) = 0;
};

class CouchSync {
 public:
  // `state` is a serialisation an earlier engine reported, or none; one that
  // cannot be read starts afresh. Downloaded assets lie in `cache_dir` while
  // the delegate handles the event that names them.
  CouchSync(std::shared_ptr<const CouchClient> client, std::string database_name,
            const std::optional<std::string>& state, CouchSyncDelegate& delegate,
            std::filesystem::path cache_dir);

  // Pending changes, safe from any thread. Adding replaces an earlier change
  // of the same record and reports a state update, or with `report` false
  // leaves it to report_state_if_changed; removing does not report.
  void add_pending_record_changes(const std::vector<PendingRecordChange>& changes,
                                  bool report = true);
  void remove_pending_record_changes(const std::vector<PendingRecordChange>& changes);
  std::vector<PendingRecordChange> pending_record_changes() const;
  bool has_pending_record_changes() const;
  std::size_t pending_count() const;
  // At most `limit` pending changes of a generation after `after`, in the
  // order they were made: a batch's worth costs no copy of the whole list.
  std::vector<QueuedChange> pending_after(uint64_t after, std::size_t limit) const;
  // True when exactly this change is pending.
  bool is_pending(const PendingRecordChange& change) const;
  // `report` false leaves the state update to the engine's next report, for
  // callers that cannot take one now.
  void add_pending_database_save(bool report = true);
  bool has_pending_database_save() const;
  // Reports a state update when the state changed since the last report.
  void report_state_if_changed();

  // Reads the database's changes since the engine's place and reports them.
  // Throws CloudFailure.
  void fetch_changes();
  // Makes a pending database, then sends the pending changes in batches.
  // Throws CloudFailure.
  void send_changes();

  const CouchClient& client() const { return *client_; }
  // The database's epoch and the engine's place in its changes feed, when
  // the engine knows the database.
  std::optional<std::pair<std::string, Json>> position() const;
  const std::string& database_name() const { return database_name_; }
  const std::filesystem::path& cache_dir() const { return cache_dir_; }

  // A downloaded copy of a document's asset in the cache folder, checked
  // against the document's stub when given.
  std::filesystem::path download_asset(const std::string& doc_id, const Json& stub = Json()) const;

  // One record that sync leaves aside for now: a document the bridge cannot
  // take, or a save the server refused. Each is tried again after a wait
  // that grows with every failure, while every other record goes on.
  struct RecordProblem {
    RecordID id;
    std::string reason;
    bool incoming = true;  // a fetched document; false for a refused save
    int attempts = 0;
    std::chrono::steady_clock::time_point next_try;
  };
  std::vector<RecordProblem> record_problems() const;
  // True when this engine saved that revision of the document.
  bool is_own_revision(const std::string& doc_id, const std::string& rev) const;
  // The wait before the first retry (for tests); doubled after each failure.
  void set_retry_wait(std::chrono::milliseconds wait);

 private:
  std::string serialize_locked() const;
  // Replaces any pending change of the same record; O(log n), so a library
  // handed over record by record costs no more than its size.
  void put_pending_locked(const PendingRecordChange& change);
  void restore(const std::string& state);
  void report_state();
  void make_database_if_pending();
  void deliver(const EngineEvent& event);
  // Sends one batch and reports what the server did with each change; the
  // steps below share one BatchSend.
  struct BatchSend;
  void send_batch(const RecordChangeBatch& batch);
  void prepare_saves(const RecordChangeBatch& batch, BatchSend& send);
  void prepare_deletions(const RecordChangeBatch& batch, BatchSend& send) const;
  void post_docs(BatchSend& send) const;
  void take_save_answer(const CloudRecord& record, BatchSend& send);
  void take_saved(const CloudRecord& record, const std::string& doc_id, std::string rev,
                  BatchSend& send);
  void take_conflict(const CloudRecord& record, const std::string& doc_id, BatchSend& send) const;
  void take_deletion_answers(const RecordChangeBatch& batch, BatchSend& send) const;
  void refuse(const CloudRecord& record, CloudFault code, const std::string& reason,
              BatchSend& send);
  void drop_finished(const std::vector<QueuedChange>& sent,
                     const std::vector<PendingRecordChange>& finished);
  // The next page of the changes feed after `since`, with the documents
  // that this engine does not hold already.
  ChangesPage read_page(const Json& since) const;
  // Takes one fetched entry into the event, or records why it cannot be.
  void take_entry(const ChangesEntry& entry, EngineEvent& event,
                  std::vector<std::filesystem::path>& downloads);
  void retry_skipped();
  // Sends a record's asset in a request of its own and points the document
  // at it; leaves the document to meet the server's conflict when its
  // revision is not current. Throws CloudFailure.
  void attach_asset(const CloudRecord& record, Json& doc) const;
  void note_problem_locked(const RecordID& id, const std::string& doc_id, std::string reason,
                           bool incoming);

  std::shared_ptr<const CouchClient> client_;
  std::string database_name_;
  CouchSyncDelegate& delegate_;
  std::filesystem::path cache_dir_;

  mutable std::mutex mutex_;  // guards the fields below
  // Pending changes by generation (the order they were made), and the
  // generation of each record's change.
  std::map<uint64_t, PendingRecordChange> pending_;
  std::map<std::pair<std::string, std::string>, uint64_t> pending_ids_;
  uint64_t generation_ = 0;
  bool database_save_pending_ = false;
  bool unreported_ = false;  // the state changed since the last report
  std::string user_;
  std::string epoch_;
  bool database_known_ = false;
  Json since_ = 0;
  // Record problems by document id.
  std::map<std::string, RecordProblem> problems_;
  // Revisions this engine saved, so the changes feed does not bring them back.
  std::map<std::string, std::string> own_revs_;
  std::chrono::milliseconds retry_wait_{10000};

  std::mutex report_mutex_;  // keeps state updates in the order they were taken
};

// Changes read per page of the changes feed.
inline constexpr int kChangesPageSize = 200;

}  // namespace vx::cloud
