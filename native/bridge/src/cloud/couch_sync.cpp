/*
 * Queues local record changes, sends them to a CouchDB server in batches, and reads that server's
 * changes feed, telling a delegate about both as events. A fetch settles the account first, then
 * whether the database is still the one known, then takes the feed page by page, and last tries
 * the skipped records again. A send asks the delegate for batches until it gives none; the answers
 * decide which changes leave the queue and which wait. The queue, the feed position, the problems
 * and the revisions this engine uploaded share one mutex, which is released before each call to
 * the delegate so that a handler can call back in. State updates carry that state as JSON, from
 * which the constructor can restore it.
 */
#include "couch_sync.h"

#include <algorithm>
#include <map>
#include <set>
#include <tuple>

#include "record_doc.h"
#include "vx/uuid.h"

namespace vx::cloud {

namespace {

// These words are stored in the serialized state, and restore() compares against "delete", so
// changing them would turn stored deletions into saves.
const char* kind_word(PendingRecordChange::Kind kind) {
  return kind == PendingRecordChange::Kind::Save ? "save" : "delete";
}

// Removes the downloaded files of an event once it has been handled.
struct DownloadedFiles {
  // Removal runs when the owner goes out of scope, also on an exception. A handler that wants to
  // keep a file must move or copy it during the event; a file already moved away only yields an
  // ignored error.
  std::vector<std::filesystem::path> paths;
  ~DownloadedFiles() {
    std::error_code ignored;
    for (const auto& p : paths) std::filesystem::remove(p, ignored);
  }
};

// CouchDB reserves top-level names that begin with an underscore. A document holding just _id,
// _rev and _attachments therefore gives false, and one more key such as "title" gives true.
bool has_fields(const Json& doc) {
  for (auto it = doc.begin(); it != doc.end(); ++it) {
    if (!it.key().starts_with("_")) return true;
  }
  return false;
}

// The suffix lets one document have a problem in each direction at once: "abc" is kept as "abc<"
// for reading and "abc>" for sending.
std::string problem_key(const std::string& doc_id, bool incoming) {
  return doc_id + (incoming ? "<" : ">");
}

}  // namespace

// The text is built from kinds and counts alone, none of the records' contents.
std::string EngineEvent::description() const {
  switch (kind) {
    case Kind::StateUpdate:
      return "stateUpdate";
    case Kind::AccountChange:
      return std::string("accountChange(") +
             (account_change == AccountChange::SignIn    ? "signIn"
              : account_change == AccountChange::SignOut ? "signOut"
                                                         : "switchAccounts") +
             ")";
    case Kind::FetchedDatabaseChanges:
      return "fetchedDatabaseChanges(deletedDatabases: " +
             std::to_string(deleted_databases.size()) + ")";
    case Kind::FetchedRecordChanges:
      return "fetchedRecordChanges(modifications: " + std::to_string(modifications.size()) +
             ", deletions: " + std::to_string(deletions.size()) + ")";
    case Kind::SentRecordChanges:
      return "sentRecordChanges(saved: " + std::to_string(saved_records.size()) +
             ", failed: " + std::to_string(failed_saves.size()) + ")";
  }
  return "event";
}

// Fills a batch in queue order. A save whose record the provider cannot give is passed over
// without using up a slot, and stays pending. Each change keeps its generation, which
// drop_finished() needs later. With nothing to send the result is nullopt, not an empty batch.
std::optional<RecordChangeBatch> RecordChangeBatch::make(
    const std::vector<QueuedChange>& changes,
    const std::function<std::optional<CloudRecord>(const RecordID&)>& provider) {
  RecordChangeBatch batch;
  for (const QueuedChange& queued : changes) {
    // Tested before the provider is asked, so no record is built that would not fit.
    if (batch.changes.size() == kMaxChanges) break;
    const PendingRecordChange& change = queued.change;
    if (change.kind == PendingRecordChange::Kind::Delete) {
      batch.records_to_delete.push_back(change.id);
    } else if (auto record = provider(change.id)) {
      batch.records_to_save.push_back(std::move(*record));
    } else {
      continue;
    }
    batch.changes.push_back(queued);
  }
  if (batch.changes.empty()) return std::nullopt;
  return batch;
}

CouchSync::CouchSync(std::shared_ptr<const CouchClient> client, std::string database_name,
                     const std::optional<std::string>& state, CouchSyncDelegate& delegate,
                     std::filesystem::path cache_dir)
    : client_(std::move(client)),
      database_name_(std::move(database_name)),
      delegate_(delegate),
      cache_dir_(std::move(cache_dir)) {
  // Nothing is reported and no lock is taken here: the object is not shared with other threads
  // yet.
  if (state) restore(*state);
}

// Text that does not parse to an object leaves the engine in its starting state, so the next fetch
// reads the feed from the beginning. Single malformed entries in the two lists are passed over and
// the rest is kept.
void CouchSync::restore(const std::string& state) {
  JsonParse parsed = parse_json(state);
  const Json* value = std::get_if<Json>(&parsed);
  if (value == nullptr || !value->is_object()) return;
  const Json& s = *value;
  user_ = s.value("user", "");
  epoch_ = s.value("epoch", "");
  // Read under the names older versions wrote too.
  database_known_ = s.value("databaseKnown", s.value("zoneKnown", false));
  // Kept as JSON because a CouchDB sequence may be a number or an opaque string; it is handed back
  // to the server as it came. Zero means the start of the feed.
  since_ = s.contains("since") ? s["since"] : Json(0);
  database_save_pending_ = s.value("databaseSavePending", s.value("zoneSavePending", false));
  if (s.contains("skipped") && s["skipped"].is_array()) {
    for (const Json& k : s["skipped"]) {
      if (!k.is_object() || !k.contains("id") || !k["id"].is_string()) continue;
      std::string doc_id = k["id"].get<std::string>();
      auto id = record_id_from_doc_id(doc_id);
      RecordProblem problem;
      // An id that is not a record's is kept whole in the name, with an empty type.
      // serialize_locked() and retry_skipped() test for the empty type to get the document id
      // back.
      problem.id = id ? *id : RecordID{"", doc_id};
      problem.reason =
          k.contains("reason") && k["reason"].is_string() ? k["reason"].get<std::string>() : "";
      // Stored counts are brought into 0 to 64, so -3 becomes 0 and 1000 becomes 64; the back-off
      // can then add one and subtract one without overflow.
      problem.attempts = k.contains("attempts") && k["attempts"].is_number_integer()
                             ? std::clamp(k["attempts"].get<int>(), 0, 64)
                             : 0;
      // A steady clock's times mean nothing after a restart, so the wait is not stored and each
      // skipped record is due at once.
      problem.next_try = std::chrono::steady_clock::now();
      problems_[problem_key(doc_id, true)] = std::move(problem);
    }
  }
  if (s.contains("pending") && s["pending"].is_array()) {
    for (const Json& p : s["pending"]) {
      if (!p.is_object() || !p.contains("type") || !p.contains("name") || !p["type"].is_string() ||
          !p["name"].is_string()) {
        continue;
      }
      PendingRecordChange change;
      // Whatever is not "delete" counts as a save.
      change.kind = p.value("kind", "save") == "delete" ? PendingRecordChange::Kind::Delete
                                                        : PendingRecordChange::Kind::Save;
      change.id = {p["type"].get<std::string>(), p["name"].get<std::string>()};
      // Queued in stored order, the changes get new generations that keep their old sequence. If a
      // record is listed twice, the later entry wins.
      put_pending_locked(change);
    }
  }
}

// The caller holds mutex_, so queue, position and problems come from the same moment.
std::string CouchSync::serialize_locked() const {
  Json pending = Json::array();
  // Iteration follows the generations, oldest first, and restore() relies on that order.
  for (const auto& [generation, change] : pending_) {
    pending.push_back(
        {{"kind", kind_word(change.kind)}, {"type", change.id.type}, {"name", change.id.name}});
  }
  Json skipped = Json::array();
  for (const auto& [key, problem] : problems_) {
    // Refused saves are not written as problems. Their changes are in the pending list, so after a
    // restart they are simply tried again without a wait.
    if (!problem.incoming) continue;
    std::string doc_id = problem.id.type.empty() ? problem.id.name : doc_id_for(problem.id);
    skipped.push_back({{"id", doc_id}, {"attempts", problem.attempts}, {"reason", problem.reason}});
  }
  Json state = {{"user", user_},
                {"epoch", epoch_},
                {"databaseKnown", database_known_},
                {"since", since_},
                {"databaseSavePending", database_save_pending_},
                {"pending", pending},
                {"skipped", skipped}};
  return dump_compact(state);
}

// Call this with mutex_ released: the handler receives the engine itself and may use methods that
// take the lock.
void CouchSync::deliver(const EngineEvent& event) {
  delegate_.handle_event(event, *this);
}

void CouchSync::report_state() {
  // Held over both the snapshot and its delivery. Otherwise a thread with an older snapshot could
  // deliver after one with a newer, and the delegate would be left with the older state.
  std::lock_guard order(report_mutex_);
  EngineEvent event;
  event.kind = EngineEvent::Kind::StateUpdate;
  {
    std::lock_guard lock(mutex_);
    event.state = serialize_locked();
    // Cleared under the same lock as the snapshot, so a change that arrives during delivery sets
    // the flag again and is not lost.
    unreported_ = false;
  }
  deliver(event);
}

void CouchSync::report_state_if_changed() {
  bool changed = false;
  {
    std::lock_guard lock(mutex_);
    changed = unreported_;
  }
  // Called outside the lock, since report_state() takes mutex_ itself.
  if (changed) report_state();
}

// Keeps at most one change per record. A new change replaces the old one and moves to the end:
// with a save at generation 4 and the counter at 9, a deletion of that record erases 4 and is
// stored as 10. The new number also tells a change queued during a send from the one being sent.
void CouchSync::put_pending_locked(const PendingRecordChange& change) {
  auto [at, fresh] = pending_ids_.try_emplace({change.id.type, change.id.name}, 0);
  if (!fresh) pending_.erase(at->second);
  // The counter is raised before use, so generation 0 is never given out and pending_after(0, ...)
  // starts at the oldest change.
  at->second = ++generation_;
  pending_.emplace(at->second, change);
}

void CouchSync::add_pending_record_changes(const std::vector<PendingRecordChange>& changes,
                                           bool report) {
  if (changes.empty()) return;
  {
    std::lock_guard lock(mutex_);
    for (const auto& change : changes) put_pending_locked(change);
    // With report false the flag is what remains of this call; report_state_if_changed() picks it
    // up later.
    unreported_ = true;
  }
  if (report) report_state();
}

void CouchSync::remove_pending_record_changes(const std::vector<PendingRecordChange>& changes) {
  std::lock_guard lock(mutex_);
  for (const auto& change : changes) {
    auto at = pending_ids_.find({change.id.type, change.id.name});
    // A change is removed only if the queued one equals it: asking to remove a save leaves a
    // deletion of the same record that has replaced it.
    if (at == pending_ids_.end() || pending_.at(at->second) != change) continue;
    pending_.erase(at->second);
    pending_ids_.erase(at);
  }
  if (!changes.empty()) unreported_ = true;
}

std::vector<PendingRecordChange> CouchSync::pending_record_changes() const {
  std::lock_guard lock(mutex_);
  std::vector<PendingRecordChange> out;
  out.reserve(pending_.size());
  for (const auto& [generation, change] : pending_) out.push_back(change);
  return out;
}

bool CouchSync::has_pending_record_changes() const {
  std::lock_guard lock(mutex_);
  return !pending_.empty();
}

std::size_t CouchSync::pending_count() const {
  std::lock_guard lock(mutex_);
  return pending_.size();
}

// Returns the changes strictly newer than the given generation. With 3, 5 and 8 queued, asking
// after 5 gives only 8; passing the last generation seen thus continues without a repeat.
std::vector<QueuedChange> CouchSync::pending_after(uint64_t after, std::size_t limit) const {
  std::lock_guard lock(mutex_);
  std::vector<QueuedChange> out;
  for (auto it = pending_.upper_bound(after); it != pending_.end() && out.size() < limit; ++it) {
    out.push_back({it->second, it->first});
  }
  return out;
}

bool CouchSync::is_pending(const PendingRecordChange& change) const {
  std::lock_guard lock(mutex_);
  auto at = pending_ids_.find({change.id.type, change.id.name});
  // The kind counts too: a save is not pending if the record's queued change is now a deletion.
  return at != pending_ids_.end() && pending_.at(at->second) == change;
}

void CouchSync::add_pending_database_save(bool report) {
  {
    std::lock_guard lock(mutex_);
    // Only a mark; the database itself is made by make_database_if_pending() when a send begins a
    // pass.
    database_save_pending_ = true;
  }
  if (report) report_state();
}

bool CouchSync::has_pending_database_save() const {
  std::lock_guard lock(mutex_);
  return database_save_pending_;
}

// The file gets a fresh name in the cache directory, so downloads of the same document do not
// collide. The caller owns the result; here the callers hand it to a DownloadedFiles, which
// deletes it after the event.
std::filesystem::path CouchSync::download_asset(const std::string& doc_id, const Json& stub) const {
  std::error_code ec;
  std::filesystem::create_directories(cache_dir_, ec);
  if (ec) throw CloudFailure(CloudFault::AssetFileNotFound, "asset cache: " + ec.message());
  std::filesystem::path to = cache_dir_ / (".download-" + new_uuid_v4());
  client_->download_asset(doc_id, to, stub);
  return to;
}

// The sequence has meaning only within the database it was read from, so it is returned together
// with the epoch, and not at all while no database is known.
std::optional<std::pair<std::string, Json>> CouchSync::position() const {
  std::lock_guard lock(mutex_);
  if (!database_known_) return std::nullopt;
  return std::make_pair(epoch_, since_);
}

// Only looks; the remembered revision stays until take_entry() uses it up.
bool CouchSync::is_own_revision(const std::string& doc_id, const std::string& rev) const {
  std::lock_guard lock(mutex_);
  auto own = own_revs_.find(doc_id);
  return own != own_revs_.end() && own->second == rev;
}

void CouchSync::set_retry_wait(std::chrono::milliseconds wait) {
  std::lock_guard lock(mutex_);
  retry_wait_ = wait;
  auto latest = std::chrono::steady_clock::now() + wait;
  // Waits are shortened, never lengthened. With a new wait of 1 s, a try due in 10 minutes moves
  // to 1 s from now, and one due in 200 ms stays.
  for (auto& [key, problem] : problems_) problem.next_try = std::min(problem.next_try, latest);
}

std::vector<CouchSync::RecordProblem> CouchSync::record_problems() const {
  std::lock_guard lock(mutex_);
  std::vector<RecordProblem> out;
  for (const auto& [key, problem] : problems_) {
    // A refused save counts while its change still waits to be sent.
    if (!problem.incoming) {
      auto at = pending_ids_.find({problem.id.type, problem.id.name});
      // Once a deletion has replaced the save, or the save has left the queue, its refusal no
      // longer matters.
      if (at == pending_ids_.end() ||
          pending_.at(at->second).kind != PendingRecordChange::Kind::Save) {
        continue;
      }
    }
    out.push_back(problem);
  }
  return out;
}

// Needs mutex_ held. A repeated problem updates its existing entry, so the attempts add up until a
// success erases it.
void CouchSync::note_problem_locked(const RecordID& id, const std::string& doc_id,
                                    std::string reason, bool incoming) {
  RecordProblem& problem = problems_[problem_key(doc_id, incoming)];
  problem.id = id;
  problem.reason = std::move(reason);
  problem.incoming = incoming;
  problem.attempts += 1;
  // The wait doubles with each attempt. With a retry_wait_ of 10 s the first problem waits 10 s,
  // the second 20 s, and the ninth would wait 2560 s but is cut to 30 minutes. Limiting the shift
  // to 8 keeps the factor at 256 at most, however many attempts there were.
  auto wait = retry_wait_ * (1LL << std::min(problem.attempts - 1, 8));
  problem.next_try = std::chrono::steady_clock::now() +
                     std::min<std::chrono::milliseconds>(wait, std::chrono::minutes(30));
  // Only incoming problems are part of the serialized state, so only they make it out of date.
  if (incoming) unreported_ = true;
}

// Turns one feed entry into a deletion, a modification or a noted problem, or into nothing. The
// lock is taken in two short stretches, so that a download between them does not block other
// callers.
void CouchSync::take_entry(const ChangesEntry& entry, EngineEvent& event,
                           std::vector<std::filesystem::path>& downloads) {
  // Design documents and the like belong to the server, not to the records.
  if (entry.doc_id.empty() || entry.doc_id.front() == '_') return;
  auto id = record_id_from_doc_id(entry.doc_id);
  {
    std::lock_guard lock(mutex_);
    auto own = own_revs_.find(entry.doc_id);
    if (own != own_revs_.end()) {
      bool mine = !entry.rev.empty() && own->second == entry.rev;
      // Forgotten even if the revision differs. The feed lists a document once, at its latest
      // revision, so when another writer's revision shows up, this engine's own will not follow.
      own_revs_.erase(own);
      if (mine) return;  // this engine's own upload, in the mirror already
    }
    if (!id) {
      note_problem_locked({"", entry.doc_id}, entry.doc_id, "its id is not one of a record", true);
      return;
    }
  }
  std::optional<std::string> why;
  CloudRecord record;
  if (entry.deleted) {
    event.deletions.push_back(*id);
  } else if (!entry.unreadable.empty()) {
    why = entry.unreadable;
  } else if (!has_fields(entry.doc)) {
    return;  // an asset whose record's fields follow in the next revision
  } else if ((why = doc_refusal(*id, entry.doc))) {
  } else {
    // Reached only when doc_refusal() returned no reason, so the document can be converted.
    record = record_from_doc(*id, entry.doc);
    if (doc_has_asset(entry.doc)) {
      try {
        record.asset_file = download_asset(entry.doc_id, asset_stub(entry.doc));
        downloads.push_back(*record.asset_file);
      } catch (const CloudFailure& failure) {
        // A failed download becomes this record's problem and does not leave the function. The
        // rest of the page goes on, and retry_skipped() asks for the record again.
        why = failure.what();
      }
    }
  }
  std::lock_guard lock(mutex_);
  if (why) {
    note_problem_locked(*id, entry.doc_id, *why, true);
    return;
  }
  // A record that could be taken, or is now deleted, clears its earlier problem; the stored skip
  // list then needs reporting.
  if (problems_.erase(problem_key(entry.doc_id, true)) > 0) unreported_ = true;
  // Modifications wait until here because their asset could still fail; a deletion has nothing
  // left to fetch and was added above.
  if (!entry.deleted) event.modifications.push_back(std::move(record));
}

ChangesPage CouchSync::read_page(const Json& since) const {
  {
    std::lock_guard lock(mutex_);
    if (own_revs_.empty()) return client_->changes(since, kChangesPageSize);
  }
  // This engine's uploads come back through the feed. While some are still to
  // come, the page is read without documents first; only a page that holds a
  // document of another writer is read again with its documents, as a whole,
  // so what the engine takes is always one page as the server gave it.
  ChangesPage bare = client_->change_ids(since, kChangesPageSize);
  for (const ChangesEntry& entry : bare.entries) {
    bool ignored = entry.doc_id.empty() || entry.doc_id.front() == '_';
    // A deletion needs no document, and take_entry() ignores ids with a leading underscore, so
    // neither is a reason to read the page again.
    if (!entry.deleted && !ignored && !is_own_revision(entry.doc_id, entry.rev)) {
      return client_->changes(since, kChangesPageSize);
    }
  }
  return bare;
}

// Asks for records the feed has already passed, one by one, since the position will not bring them
// back. Ids are collected under the lock and the requests made after it is released.
void CouchSync::retry_skipped() {
  std::vector<std::string> due;
  {
    std::lock_guard lock(mutex_);
    auto now = std::chrono::steady_clock::now();
    for (const auto& [key, problem] : problems_) {
      if (!problem.incoming || problem.next_try > now) continue;
      due.push_back(problem.id.type.empty() ? problem.id.name : doc_id_for(problem.id));
    }
  }
  if (due.empty()) return;
  EngineEvent event;
  event.kind = EngineEvent::Kind::FetchedRecordChanges;
  DownloadedFiles downloads;
  for (const std::string& doc_id : due) {
    ChangesEntry entry;
    // An id that is no record's cannot become one by asking the server. It goes to take_entry()
    // with the id alone, which notes the problem again with a longer wait.
    if (!doc_id.empty() && record_id_from_doc_id(doc_id)) {
      entry = client_->entry(doc_id);
    } else {
      entry.doc_id = doc_id;
    }
    take_entry(entry, event, downloads.paths);
  }
  if (!event.modifications.empty() || !event.deletions.empty()) deliver(event);
  // Reported even with no event delivered, because attempts and skipped records may have changed.
  report_state();
}

// The order of steps matters: the account decides which database is meant, the epoch decides
// whether the stored position applies to it, and only then can the feed be read. Failures other
// than a missing database pass to the caller, with the position left after the last page
// completed.
void CouchSync::fetch_changes() {
  bool switched = false;
  bool signed_in = false;
  {
    std::lock_guard lock(mutex_);
    // An empty user means no account was seen before, so this is a sign-in and there is no earlier
    // position to discard.
    if (user_.empty()) {
      signed_in = true;
    } else if (user_ != client_->user()) {
      // Another account: its database is another one, read from its start.
      switched = true;
      epoch_.clear();
      database_known_ = false;
      since_ = 0;
      // Uploads to the other account's database never come back here.
      own_revs_.clear();
    }
    // Stored before the event goes out, so the next fetch with the same account does not announce
    // it again.
    user_ = client_->user();
  }
  if (signed_in || switched) {
    EngineEvent event;
    event.kind = EngineEvent::Kind::AccountChange;
    event.account_change =
        switched ? EngineEvent::AccountChange::SwitchAccounts : EngineEvent::AccountChange::SignIn;
    deliver(event);
    report_state();
  }

  std::string epoch;
  bool database_gone = false;
  try {
    epoch = client_->read_epoch();
  } catch (const CloudFailure& failure) {
    if (failure.code() != CloudFault::DatabaseNotFound) throw;
    database_gone = true;
  }
  bool known_database_lost = false;
  {
    std::lock_guard lock(mutex_);
    // A database that was deleted and made anew has the same name but another epoch. Its sequences
    // start over, so the stored position would point at nothing useful.
    if (database_known_ && (database_gone || epoch != epoch_)) known_database_lost = true;
  }
  if (known_database_lost) {
    EngineEvent event;
    event.kind = EngineEvent::Kind::FetchedDatabaseChanges;
    event.deleted_databases.push_back(database_name_);
    // Told before the position is reset: if the handler throws, the old epoch is still stored and
    // the next fetch finds the loss again.
    deliver(event);
    {
      std::lock_guard lock(mutex_);
      database_known_ = false;
      epoch_.clear();
      since_ = 0;
      own_revs_.clear();  // uploads to the lost database never come back
    }
    report_state();
  }
  // There is no feed to read; a pending database save makes the database during a send.
  if (database_gone) return;
  {
    std::lock_guard lock(mutex_);
    if (!database_known_) {
      database_known_ = true;
      epoch_ = epoch;
      since_ = 0;
    }
  }

  for (;;) {
    Json since;
    {
      std::lock_guard lock(mutex_);
      since = since_;
    }
    ChangesPage page = read_page(since);
    EngineEvent event;
    event.kind = EngineEvent::Kind::FetchedRecordChanges;
    // Lives for one page, so its files are still there during the event and are gone before the
    // next page starts.
    DownloadedFiles downloads;
    // A record that cannot be taken is left aside with its reason; the page
    // is done with all the same.
    for (const ChangesEntry& entry : page.entries) take_entry(entry, event, downloads.paths);
    if (!event.modifications.empty() || !event.deletions.empty()) deliver(event);
    {
      std::lock_guard lock(mutex_);
      // Moved on only after the delegate has handled the page. If the handler throws or the
      // program stops before this, the same page is read again and nothing in it is missed.
      since_ = page.last_seq;
    }
    report_state();
    if (!page.more) break;
  }
  // Comes after the feed, so a skipped record that arrived in a newer revision has already left
  // the problem list.
  retry_skipped();
}

void CouchSync::make_database_if_pending() {
  {
    std::lock_guard lock(mutex_);
    if (!database_save_pending_) return;
  }
  std::string epoch = client_->ensure_database();
  {
    std::lock_guard lock(mutex_);
    // Cleared only after the server call succeeded; an exception leaves the save pending for the
    // next send.
    database_save_pending_ = false;
    // If the epoch is the known one, the database was there all along and the feed position stays
    // valid. Otherwise reading begins at zero.
    if (!database_known_ || epoch != epoch_) {
      database_known_ = true;
      epoch_ = epoch;
      since_ = 0;
    }
  }
  report_state();
}

void CouchSync::send_changes() {
  // A second pass sends what the first pass's failures queued again.
  for (int pass = 0; pass < 2; ++pass) {
    make_database_if_pending();
    // A refused record stays pending, so without this set the same pass could offer it again and
    // again. The second pass starts with an empty set.
    std::set<std::pair<std::string, std::string>> attempted;
    // Each batch goes on from where the one before stopped looking.
    uint64_t looked_through = 0;
    bool sent_any = false;
    for (;;) {
      SendContext context;
      context.after = looked_through;
      auto now = std::chrono::steady_clock::now();
      // For the delegate to call while it builds a batch. It refers to the local set, so it must
      // not be kept beyond this send.
      context.contains = [this, &attempted, now](const PendingRecordChange& change) {
        if (attempted.contains({change.id.type, change.id.name})) return false;
        // A save the server refused waits for its next try.
        std::lock_guard lock(mutex_);
        auto problem = problems_.find(problem_key(doc_id_for(change.id), false));
        return problem == problems_.end() || problem->second.next_try <= now;
      };
      std::optional<RecordChangeBatch> batch = delegate_.next_record_change_batch(context, *this);
      if (!batch) break;
      // Taking the maximum keeps the search from moving backwards, even if a batch reports a
      // smaller generation.
      looked_through = std::max(looked_through, batch->looked_through);
      for (const auto& r : batch->records_to_save) attempted.insert({r.id.type, r.id.name});
      for (const auto& id : batch->records_to_delete) attempted.insert({id.type, id.name});
      send_batch(*batch);
      sent_any = true;
    }
    // A pass that sent nothing has caused no failures to settle, so another would find nothing
    // new.
    if (!sent_any) break;
  }
  report_state();
}

// Expects asset_file to be set. On success the document carries the revision that holds the asset
// and a stub for it. When it returns without touching the document, the server has something else
// and the save is left to meet the conflict.
void CouchSync::attach_asset(const CloudRecord& record, Json& doc) const {
  const std::filesystem::path& file = *record.asset_file;
  std::error_code ec;
  uint64_t size = std::filesystem::file_size(file, ec);
  if (ec)
    throw CloudFailure(CloudFault::AssetFileNotFound, "its file cannot be read: " + file.string());
  // Checked before any bytes are read or sent. The shift turns bytes into MiB for the message:
  // 10485760 >> 20 is 10.
  if (size > kMaxAssetBytes) {
    throw CloudFailure(CloudFault::ServerRejected,
                       "its file is larger than " + std::to_string(kMaxAssetBytes >> 20) + " MiB");
  }
  std::optional<std::string> digest = md5_digest(file);
  if (!digest)
    throw CloudFailure(CloudFault::AssetFileNotFound, "its file cannot be read: " + file.string());
  // The document names its asset by digest, as the server finds stubs.
  Json stub = {{"stub", true},
               {"content_type", "application/octet-stream"},
               {"digest", *digest},
               {"length", size}};
  std::string doc_id = doc_id_for(record.id);
  auto point_at = [&](const std::string& rev) {
    // The document's fields go over the revision that holds the asset.
    doc["_rev"] = rev;
    doc["_attachments"] = {{kAssetAttachment, stub}};
  };
  // Without a revision the record is taken as new and the upload tries to create its document. A
  // conflict means one exists after all, and the code below looks at it.
  if (!record.rev) {
    try {
      point_at(client_->put_asset(doc_id, std::nullopt, file));
      return;
    } catch (const CloudFailure& failure) {
      if (failure.code() != CloudFault::ServerRecordChanged) throw;
    }
  }
  std::optional<Json> current = client_->get_doc(doc_id);
  if (!current) return;  // the save meets the server's answer
  std::string current_rev = current->value("_rev", "");
  // An asset without the record's fields is a send that stopped half way
  // (its fields refused, or an answer lost): this send finishes it. Any
  // other revision than the record's own meets the conflict.
  if (has_fields(*current) && current_rev != record.rev.value_or("")) return;
  // The server's copy is sent again only when its bytes differ.
  Json held = asset_stub(*current);
  if (held.contains("digest") && held["digest"] == *digest) {
    point_at(current_rev);
    return;
  }
  try {
    // Naming the revision just read makes the server refuse the upload if someone changed the
    // document in between.
    point_at(client_->put_asset(doc_id, current_rev, file));
  } catch (const CloudFailure& failure) {
    if (failure.code() != CloudFault::ServerRecordChanged) throw;  // else it meets the conflict
  }
}

// One batch on its way to the server: the documents to post, the server's
// answers by document id, and the event the delegate hears.
struct CouchSync::BatchSend {
  EngineEvent event;
  // Kept until the batch is destroyed at the end of send_batch(), after the delegate has had the
  // server's copies.
  DownloadedFiles downloads;
  // Changes done with, to leave the pending list unless changed meanwhile.
  std::vector<PendingRecordChange> finished;
  Json docs = Json::array();
  // The records whose save has an answer to take, in the batch's order.
  std::vector<const CloudRecord*> saved_order;
  // The deletions' document ids, and the revisions the server holds of them.
  std::vector<std::string> delete_ids;
  std::map<std::string, std::string> revs;
  std::map<std::string, Json> answers;
  // Set while preparing or posting. From then on nothing more is posted, and each save and
  // deletion still to be answered counts as finished.
  bool database_missing = false;
  // A record left out because the link failed on its way.
  std::optional<CloudFailure> link_failure;
};

// Takes a batch through preparing, posting, reading the answers, clearing the queue and telling
// the delegate. If posting throws, the queue is untouched and the whole batch is sent again later.
void CouchSync::send_batch(const RecordChangeBatch& batch) {
  BatchSend send;
  send.event.kind = EngineEvent::Kind::SentRecordChanges;
  prepare_saves(batch, send);
  prepare_deletions(batch, send);
  post_docs(send);
  for (const CloudRecord* record : send.saved_order) take_save_answer(*record, send);
  take_deletion_answers(batch, send);
  // Done before the delegate hears of the batch, so what its handler queues goes into a list that
  // is already settled.
  drop_finished(batch.changes, send.finished);
  if (!send.event.saved_records.empty() || !send.event.failed_saves.empty()) deliver(send.event);
  // The state, with the whole pending list, is reported once the send ends
  // (or by a flush before), not after every batch.
  if (send.link_failure) throw *send.link_failure;
}

void CouchSync::prepare_saves(const RecordChangeBatch& batch, BatchSend& send) {
  // Pictures are queued before the notes that show them: once a file did
  // not go up, the notes after it wait for the next send, so no other
  // machine meets a note whose picture the server does not hold.
  bool file_held = false;
  for (const CloudRecord& record : batch.records_to_save) {
    // A held note gets neither a document nor a noted problem; it just stays pending.
    if (file_held && record.id.type == "Note") continue;
    try {
      Json doc = doc_from_record(record);
      if (record.asset_file && !send.database_missing) attach_asset(record, doc);
      send.docs.push_back(std::move(doc));
      send.saved_order.push_back(&record);
    } catch (const CloudFailure& failure) {
      if (failure.code() == CloudFault::DatabaseNotFound) {
        send.database_missing = true;
        // No document is added, but the record is listed so that take_save_answer() reports the
        // missing database for it.
        send.saved_order.push_back(&record);
        continue;
      }
      // Set for refusals and link failures alike: in both cases the file is not known to be on the
      // server.
      if (record.asset_file) file_held = true;
      if (failure.code() == CloudFault::NetworkFailure) {
        // No refusal: the record stays pending as it is, and the send
        // stops once the rest of the batch is done.
        if (!send.link_failure) send.link_failure = failure;
        continue;
      }
      refuse(record, failure.code(), failure.what(), send);
    }
  }
}

void CouchSync::prepare_deletions(const RecordChangeBatch& batch, BatchSend& send) const {
  for (const RecordID& id : batch.records_to_delete) send.delete_ids.push_back(doc_id_for(id));
  // CouchDB deletes a document only against its current revision, so the revisions are asked for
  // now and not taken from the queue.
  send.revs = client_->current_revs(send.delete_ids);
  for (std::size_t i = 0; i < send.delete_ids.size(); ++i) {
    auto rev = send.revs.find(send.delete_ids[i]);
    if (rev == send.revs.end()) {
      // Deleting a record the server does not hold is done already.
      send.finished.push_back({PendingRecordChange::Kind::Delete, batch.records_to_delete[i]});
    } else {
      // A tombstone like this goes through the same bulk request as the saves. A change made after
      // the revision was read gives a conflict.
      send.docs.push_back({{"_id", send.delete_ids[i]}, {"_rev", rev->second}, {"_deleted", true}});
    }
  }
}

void CouchSync::post_docs(BatchSend& send) const {
  Json results = Json::array();
  if (!send.docs.empty() && !send.database_missing) {
    try {
      // Requests of a bounded size, however large the notes.
      Json chunk = Json::array();
      std::size_t bytes = 0;
      // Sends what has gathered and starts afresh; the answers of all requests end up in one list.
      auto post = [&] {
        for (Json& result : client_->bulk_docs(chunk)) results.push_back(std::move(result));
        chunk = Json::array();
        bytes = 0;
      };
      for (Json& doc : send.docs) {
        std::size_t size = dump_compact(doc).size();
        // With a limit of 100, documents of 60, 30 and 50 bytes go as 60 + 30 and then 50. A
        // document larger than the limit by itself is still sent, alone, because an empty chunk is
        // never posted.
        if (!chunk.empty() && bytes + size > kMaxBatchBytes) post();
        chunk.push_back(std::move(doc));
        bytes += size;
      }
      if (!chunk.empty()) post();
    } catch (const CloudFailure& failure) {
      // Other failures leave the send at once. No change has been dropped yet, so all of the batch
      // stays pending.
      if (failure.code() != CloudFault::DatabaseNotFound) throw;
      send.database_missing = true;
    }
  }
  for (const Json& result : results) {
    if (result.is_object() && result.contains("id") && result["id"].is_string()) {
      // Stored by document id, so later steps need not depend on the order of the answers.
      send.answers[result["id"].get<std::string>()] = result;
    }
  }
}

// Sorts a save into one of four ends: database missing, refused, saved or in conflict. Only a
// refusal leaves the change in the queue.
void CouchSync::take_save_answer(const CloudRecord& record, BatchSend& send) {
  std::string doc_id = doc_id_for(record.id);
  if (send.database_missing) {
    // The change leaves the queue, and the delegate decides from the failed save whether to queue
    // it again.
    send.finished.push_back({PendingRecordChange::Kind::Save, record.id});
    send.event.failed_saves.push_back(
        {record, CloudFault::DatabaseNotFound, client_->missing_database_text(), std::nullopt});
    return;
  }
  auto found = send.answers.find(doc_id);
  if (found == send.answers.end()) {
    refuse(record, CloudFault::ServerResponseBad, "the sync server gave no answer for it", send);
    return;
  }
  const Json& result = found->second;
  std::string error = result.contains("error") && result["error"].is_string()
                          ? result["error"].get<std::string>()
                          : "";
  std::string reason = result.contains("reason") && result["reason"].is_string()
                           ? result["reason"].get<std::string>()
                           : "";
  bool saved = error.empty() && result.contains("rev") && result["rev"].is_string();
  // A conflict is not a refusal: sending the same revision again could not succeed, so it goes to
  // the delegate instead of waiting for a retry.
  if (!saved && error != "conflict") {
    refuse(record, CloudFault::ServerRejected,
           (error.empty() ? "no revision" : error) + (reason.empty() ? "" : " (" + reason + ")"),
           send);
    return;
  }
  // Holds for conflicts too. Settling one means queuing the record anew, which the second pass of
  // send_changes() can send.
  send.finished.push_back({PendingRecordChange::Kind::Save, record.id});
  if (result.contains("rev") && result["rev"].is_string() && !result.contains("error")) {
    take_saved(record, doc_id, result["rev"].get<std::string>(), send);
  } else {
    take_conflict(record, doc_id, send);
  }
}

void CouchSync::take_saved(const CloudRecord& record, const std::string& doc_id, std::string rev,
                           BatchSend& send) {
  CloudRecord saved = record;
  saved.rev = std::move(rev);
  // The delegate gets the new revision without the local file's path.
  saved.asset_file.reset();
  {
    std::lock_guard lock(mutex_);
    // Success also resets the back-off: a later refusal starts again at the first wait.
    problems_.erase(problem_key(doc_id, false));
    // Lets take_entry() recognise this upload when the feed brings it back. A later save of the
    // same document overwrites the entry.
    own_revs_[doc_id] = *saved.rev;
  }
  send.event.saved_records.push_back(std::move(saved));
}

// The server holds another revision: the delegate gets the server's record,
// with its asset, to settle the conflict.
void CouchSync::take_conflict(const CloudRecord& record, const std::string& doc_id,
                              BatchSend& send) const {
  std::optional<Json> current = client_->get_doc(doc_id);
  // The document vanished between the conflict and this read, so there is no server version to
  // offer.
  if (!current) {
    send.event.failed_saves.push_back({record, CloudFault::UnknownItem,
                                       "record " + doc_id + " not found on the server",
                                       std::nullopt});
    return;
  }
  FailedSave failed{record, CloudFault::ServerRecordChanged,
                    "record " + doc_id + " was changed on the server", std::nullopt};
  if (!has_fields(*current)) {
    // A half-sent asset is no version of the record: the record is saved
    // again over its revision.
    CloudRecord half;
    half.id = record.id;
    // Only the id and revision are given: enough to save over the half-sent asset, with no fields
    // to merge.
    half.rev = current->value("_rev", "");
    failed.server_record = std::move(half);
    send.event.failed_saves.push_back(std::move(failed));
    return;
  }
  CloudRecord server = record_from_doc(record.id, *current);
  try {
    if (doc_has_asset(*current)) {
      server.asset_file = download_asset(doc_id, asset_stub(*current));
      // Deleted with the batch, so the delegate must take the file while handling the event.
      send.downloads.paths.push_back(*server.asset_file);
    }
    failed.server_record = std::move(server);
  } catch (const CloudFailure&) {
    // Without its asset the server's version cannot be taken; the database
    // poll reads it again.
  }
  send.event.failed_saves.push_back(std::move(failed));
}

void CouchSync::take_deletion_answers(const RecordChangeBatch& batch, BatchSend& send) const {
  for (std::size_t i = 0; i < send.delete_ids.size(); ++i) {
    // These were marked finished in prepare_deletions(), and nothing was posted for them.
    if (send.revs.find(send.delete_ids[i]) == send.revs.end()) continue;
    auto found = send.answers.find(send.delete_ids[i]);
    // A deletion that met a newer revision is tried again with the next send.
    if (send.database_missing ||
        (found != send.answers.end() && !found->second.contains("error"))) {
      send.finished.push_back({PendingRecordChange::Kind::Delete, batch.records_to_delete[i]});
    }
  }
}

// A save the server refused stays pending and is tried again later.
void CouchSync::refuse(const CloudRecord& record, CloudFault code, const std::string& reason,
                       BatchSend& send) {
  send.event.failed_saves.push_back({record, code, reason, std::nullopt});
  std::lock_guard lock(mutex_);
  // The change is not added to the finished ones, so it stays queued; the noted problem makes the
  // filter in send_changes() hold it back until its next try.
  note_problem_locked(record.id, doc_id_for(record.id), reason, false);
}

// A finished change leaves the list only as the generation that was sent.
void CouchSync::drop_finished(const std::vector<QueuedChange>& sent,
                              const std::vector<PendingRecordChange>& finished) {
  using Key = std::tuple<PendingRecordChange::Kind, std::string, std::string>;
  auto key_of = [](const PendingRecordChange& c) { return Key{c.kind, c.id.type, c.id.name}; };
  std::set<Key> done;
  for (const auto& change : finished) done.insert(key_of(change));
  std::map<Key, uint64_t> dropped;
  for (const QueuedChange& s : sent) {
    Key key = key_of(s.change);
    if (done.contains(key)) dropped.emplace(key, s.generation);
  }
  std::lock_guard lock(mutex_);
  for (const auto& [key, generation] : dropped) {
    // If a save was sent as generation 7 and the record changed meanwhile, the queue now holds it
    // as 12. Looking up 7 finds nothing, and the newer change stays to be sent.
    auto at = pending_.find(generation);
    if (at == pending_.end() || key_of(at->second) != key) continue;
    // Both maps must change together: the other methods look up the generation from the id with
    // at(), which throws if it is missing.
    pending_ids_.erase({at->second.id.type, at->second.id.name});
    pending_.erase(at);
    unreported_ = true;
  }
}

}  // namespace vx::cloud
