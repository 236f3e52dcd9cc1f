#include "sync_pass.h"

#include <algorithm>
#include <set>

#include "note_pictures.h"
#include "pull.h"
#include "sync_records.h"
#include "vx/database.h"
#include "write_batches.h"

namespace vexalune::sync {

namespace {

struct Push {
  vx::Database& db;
  Remote& remote;
  Shadow& shadow;
  Local& local;
  SyncReport& report;
  // After a failed fetch the cloud may hold newer versions of rows already
  // exchanged: only rows it has never seen are sent then.
  bool fetch_failed;
  const Between& between;
  // The folders this pass tried to send.
  std::set<std::string> attempted_folders;

  bool wants(const std::string& key, const std::string& digest) const {
    if (shadow.unchanged(key, digest)) return false;
    return !fetch_failed || !shadow.exchanged(key);
  }

  void run() {
    std::set<std::string> folder_set;
    for (const auto& [id, f] : local.folders) {
      if (wants(f.key, f.digest)) folder_set.insert(id);
    }
    // Ids, not entries: between two steps the view takes in what others
    // wrote, so each entry is looked up again when its turn comes.
    std::vector<std::string> pending(local.pending_notes.begin(), local.pending_notes.end());
    std::vector<std::string> changed_notes;
    std::set<std::string> note_folders;
    for (const std::string& id : pending) {
      between();
      auto it = local.notes.find(id);
      if (it == local.notes.end()) continue;
      if (shadow.unchanged(it->second.key, it->second.digest)) {
        local.pending_notes.erase(id);
      } else if (wants(it->second.key, it->second.digest)) {
        changed_notes.push_back(id);
        note_folders.insert(it->second.folder_id);
      }
    }
    add_missing_ancestors(folder_set, note_folders);
    push_folders(folder_set);
    attempted_folders = std::move(folder_set);
    resend_half_attachments();
    push_attachments();
    push_notes(changed_notes);
    delete_in_cloud();
  }

  // Every folder the cloud must have for what is sent: a changed note's
  // folder and the ancestors of the set, up to the first that was exchanged.
  void add_missing_ancestors(std::set<std::string>& folder_set,
                             const std::set<std::string>& note_folders) const {
    std::vector<std::string> work(folder_set.begin(), folder_set.end());
    work.insert(work.end(), note_folders.begin(), note_folders.end());
    while (!work.empty()) {
      std::string id = std::move(work.back());
      work.pop_back();
      auto it = local.folders.find(id);
      if (it == local.folders.end()) continue;
      const LocalFolder& f = it->second;
      if (!shadow.exchanged(f.key)) folder_set.insert(id);
      if (f.row.parent_id && !shadow.exchanged(record_key(kFolderType, *f.row.parent_id)) &&
          folder_set.count(*f.row.parent_id) == 0) {
        work.push_back(*f.row.parent_id);
      }
    }
  }

  void push_folders(const std::set<std::string>& folder_set) {
    for (const std::string& id : folder_set) {
      between();
      auto it = local.folders.find(id);
      if (it == local.folders.end()) continue;  // removed here meanwhile
      const LocalFolder& f = it->second;
      if (Failure e = remote.upsert(std::string(kFolderType), folder_fields(f.row))) {
        report.errors.push_back("folder " + id + ": " + *e);
        continue;
      }
      shadow.digests[f.key] = f.digest;
      report.pushed += 1;
    }
  }

  // An attachment whose record the cloud holds only as its file and id (a
  // send that stopped half way, left so by an older version) is sent again
  // whole. Checked once for each view: what is sent now stays whole.
  void resend_half_attachments() {
    if (local.sent_attachments_checked) return;
    std::vector<std::string> keys;
    for (const auto& [id, a] : local.attachments) {
      std::string key = record_key(kAttachmentType, id);
      if (shadow.exchanged(key)) keys.push_back(std::move(key));
    }
    if (!keys.empty()) {
      Outcome<FetchResult> held = remote.fetch_records(keys);
      if (!held.ok()) {
        report.errors.push_back(held.error());
        return;
      }
      for (const WireRecord& r : held.value().records) {
        if (r.record_type == kAttachmentType && !attachment_record_whole(r.fields)) {
          shadow.digests.erase(record_key(kAttachmentType, r.record_name));
        }
      }
    }
    local.sent_attachments_checked = true;
  }

  void push_attachments() {
    std::vector<std::string> ids;
    for (const auto& [id, a] : local.attachments) {
      if (!shadow.exchanged(record_key(kAttachmentType, id))) ids.push_back(id);
    }
    for (const std::string& id : ids) {
      between();
      std::string key = record_key(kAttachmentType, id);
      auto it = local.attachments.find(id);
      if (it == local.attachments.end() || shadow.exchanged(key)) continue;
      const vx::Attachment& a = it->second;
      vx::Result<std::filesystem::path> path = db.attachment_file(id);
      if (!path.ok()) {
        report.errors.push_back(path.error().message);
        continue;
      }
      if (Failure e = remote.upsert(std::string(kAttachmentType), attachment_fields(a, *path))) {
        report.errors.push_back("attachment " + id + ": " + *e);
        continue;
      }
      shadow.digests[key] = std::string(kPresent);
      report.pushed += 1;
    }
  }

  void push_notes(const std::vector<std::string>& notes) {
    for (const std::string& id : notes) {
      between();
      auto entry = local.notes.find(id);
      if (entry == local.notes.end()) continue;
      Outcome<std::optional<vx::RemoteNote>> note = read_remote_note(db, id);
      if (!note.ok()) {
        report.errors.push_back(note.error());
        continue;
      }
      if (!note.value()) continue;
      // Moved meanwhile into a folder the cloud lacks: the next pass sends
      // that folder first, then the note.
      const std::string& folder = note.value()->folder_id;
      if (attempted_folders.count(folder) == 0 && local.folders.count(folder) != 0 &&
          !shadow.exchanged(record_key(kFolderType, folder))) {
        continue;
      }
      if (Failure e = keep_awaited_pictures(*note.value(), entry->second.key)) {
        report.errors.push_back("note " + id + ": " + *e);
        continue;
      }
      FieldMap fields = note_fields(*note.value());
      std::size_t length = fields["contentJson"].get_ref<const std::string&>().size();
      if (length > kMaxContentBytes) {
        report.errors.push_back("note \"" + note.value()->title + "\" is too large to sync (" +
                                std::to_string(length) + " bytes, limit " +
                                std::to_string(kMaxContentBytes) + ")");
        continue;
      }
      std::string d = digest(fields);
      // The cloud holds it already: only pictures not here yet made it differ.
      if (shadow.unchanged(entry->second.key, d)) continue;
      if (Failure e = remote.upsert(std::string(kNoteType), std::move(fields))) {
        report.errors.push_back("note " + id + ": " + *e);
        continue;
      }
      if (d == entry->second.digest) local.pending_notes.erase(id);
      shadow.digests[entry->second.key] = std::move(d);
      report.pushed += 1;
    }
  }

  // The pictures the document shows that have not arrived here stay in the
  // record as the cloud holds it: a note is not unlinked from them only
  // because this machine lacks them so far.
  Failure keep_awaited_pictures(vx::RemoteNote& note, const std::string& key) {
    std::vector<std::string> absent;
    for (const std::string& id : shown_pictures(note.content)) {
      if (!local.attachments.contains(id) &&
          std::find(note.attachment_ids.begin(), note.attachment_ids.end(), id) ==
              note.attachment_ids.end()) {
        absent.push_back(id);
      }
    }
    if (absent.empty()) return std::nullopt;
    Outcome<FetchResult> held = remote.fetch_records({key});
    if (!held.ok()) return held.error();
    for (const WireRecord& r : held.value().records) {
      if (r.record_type != kNoteType || r.record_name != note.id) continue;
      for (std::string& id : record_attachment_ids(r)) {
        auto it = std::find(absent.begin(), absent.end(), id);
        if (it == absent.end()) continue;
        absent.erase(it);
        note.attachment_ids.push_back(std::move(id));
      }
    }
    return std::nullopt;
  }

  void delete_in_cloud() {
    const std::string prefix = std::string(kFolderType) + "/";
    std::vector<std::string> gone;
    for (auto it = shadow.digests.lower_bound(prefix);
         it != shadow.digests.end() && it->first.compare(0, prefix.size(), prefix) == 0; ++it) {
      if (local.folders.count(it->first.substr(prefix.size())) == 0) gone.push_back(it->first);
    }
    for (const std::string& key : gone) {
      between();
      std::string id = key.substr(prefix.size());
      if (local.folders.count(id) != 0 || !shadow.exchanged(key)) continue;
      if (Failure e = remote.remove(std::string(kFolderType), id)) {
        report.errors.push_back("delete folder " + id + ": " + *e);
        continue;
      }
      shadow.digests.erase(key);
      report.deleted_in_icloud += 1;
    }
  }
};

}  // namespace

SyncReport sync_with(vx::Database& db, Remote& remote, Shadow& shadow, Outcome<FetchResult> fetched,
                     LocalCache& cache, Turns* turns) {
  SyncReport report;
  // Declared before `between`, which uses it, and after the report, which
  // it corrects when a batch is rolled back.
  WriteBatches batches(db, shadow, report);
  const Between between = [&] {
    batches.commit_if_due();
    if (turns == nullptr || !turns->wanted()) return;
    // Whoever waits must find the pass's notes stored, not an open batch.
    batches.commit();
    if (Failure e = cache.settle(db)) throw PassStopped{*e};
    if (Failure e = turns->give_turn()) throw PassStopped{*e};
    if (Failure e = cache.catch_up(db)) throw PassStopped{*e};
  };
  try {
    if (!shadow.seed_baseline_taken) {
      if (Failure e = shadow.take_seed_baseline(db)) {
        report.errors.push_back(*e);
        return report;
      }
    }
    bool fetch_failed = !fetched.ok();
    if (fetch_failed) report.errors.push_back("fetch: " + fetched.error());
    Outcome<Local*> local = cache.read_local(db, shadow, between);
    if (!local.ok()) {
      report.errors.push_back(local.error());
      return report;
    }
    if (!fetch_failed) {
      pull(db, *local.value(), shadow, std::move(fetched.value()), report, between, &batches);
    }
    Push{db, remote, shadow, *local.value(), report, fetch_failed, between, {}}.run();
  } catch (const PassStopped& stopped) {
    // Every record handled so far is in the shadow; the token moves only
    // with a whole pull, so the rest comes again next pass.
    batches.roll_back();
    report.errors.push_back(stopped.message);
    cache.invalidate();
    return report;
  }
  if (Failure e = cache.settle(db)) report.errors.push_back(*e);
  return report;
}

}  // namespace vexalune::sync
