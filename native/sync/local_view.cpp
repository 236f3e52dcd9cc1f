/*
 * Builds the library as a sync pass sees it, with a record key and a digest for each folder and
 * note, and keeps it in step while changes are applied. LocalCache hands out the same view until
 * the database's change count moves. After its own writes a pass calls mark_current, so that these
 * do not force a new reading. A helper that cannot reread a row marks the view stale, and
 * mark_current then discards it.
 */
#include "local_view.h"

#include "sync_records.h"
#include "sync_report.h"
#include "vx/database.h"

namespace vexalune::sync {

namespace {

LocalFolder make_folder(vx::Folder row) {
  // Key and digest are taken from the row before it is moved into the entry.
  LocalFolder f;
  f.key = record_key(kFolderType, row.id);
  f.digest = digest(folder_fields(row));
  f.row = std::move(row);
  return f;
}

// Keeps only the digest of the content, not the content itself, so the view stays small for a
// large library.
LocalNote make_note(const vx::RemoteNote& note) {
  LocalNote n;
  n.folder_id = note.folder_id;
  n.updated_at = note.updated_at;
  n.key = record_key(kNoteType, note.id);
  n.digest = digest(note_fields(note));
  return n;
}

}  // namespace

Outcome<Local> build_local(vx::Database& db) {
  vx::Result<vx::LibrarySnapshot> snap = db.snapshot();
  if (!snap.ok()) return Outcome<Local>::fail(snap.error().message);
  std::unordered_map<std::string, std::vector<std::string>> links;
  // Links are grouped by note first, so each note finds its attachments with one lookup instead of
  // a search through all links.
  for (vx::NoteAttachmentLink& l : snap->note_attachments) {
    links[l.note_id].push_back(std::move(l.attachment_id));
  }
  Local local;
  local.folders.reserve(snap->folders.size());
  for (vx::Folder& f : snap->folders) {
    // Copied because the row is moved in the same call that needs its id as the map key.
    std::string id = f.id;
    local.folders.emplace(std::move(id), make_folder(std::move(f)));
  }
  local.notes.reserve(snap->notes.size());
  for (vx::Note& n : snap->notes) {
    std::vector<std::string> ids;
    if (auto it = links.find(n.id); it != links.end()) ids = std::move(it->second);
    local.notes.emplace(n.id, make_note(local_note(n, std::move(ids))));
    // A freshly built view has every note pending; store_applied_digest takes a note off once its
    // stored state is recorded.
    local.pending_notes.insert(n.id);
    n.content = vx::Json();  // keeps the peak memory near one parsed document
  }
  for (vx::Attachment& a : snap->attachments) {
    std::string id = a.id;
    local.attachments.emplace(std::move(id), std::move(a));
  }
  return local;
}

// Reuse needs the same database object, the same shadow object and an unmoved change count. The
// pointer leads into the cache, so a later rebuild replaces what it shows.
Outcome<Local*> LocalCache::read_local(vx::Database& db, const Shadow& shadow) {
  if (valid_ && db_ == &db && shadow_ == &shadow && changes_ == db.change_count()) return &view_;
  // Cleared first, so a failed build leaves nothing that the next call could reuse.
  valid_ = false;
  Outcome<Local> built = build_local(db);
  if (!built.ok()) return Outcome<Local*>::fail(built.error());
  view_ = std::move(built.value());
  valid_ = true;
  db_ = &db;
  shadow_ = &shadow;
  changes_ = db.change_count();
  return &view_;
}

// If the view was read at count 40 and the pass wrote 3 times, 43 is stored here and the next
// read_local reuses the view. It must run after those writes have been carried into the view.
void LocalCache::mark_current(vx::Database& db) {
  if (view_.stale) valid_ = false;
  if (valid_ && db_ == &db) changes_ = db.change_count();
}

Outcome<std::optional<vx::RemoteNote>> read_remote_note(vx::Database& db, const std::string& id) {
  using R = Outcome<std::optional<vx::RemoteNote>>;
  vx::Result<std::optional<vx::Note>> note = db.get_note(id);
  if (!note.ok()) return R::fail(note.error().message);
  // A missing note is a success with an empty value, which callers treat as deleted; only a failed
  // read is a failure.
  if (!note->has_value()) return std::optional<vx::RemoteNote>();
  vx::Result<std::vector<std::string>> ids = db.note_attachment_ids(id);
  if (!ids.ok()) return R::fail(ids.error().message);
  return std::optional<vx::RemoteNote>(local_note(**note, std::move(*ids)));
}

// Digests come from what the database now holds, not from the incoming record, so anything the
// store adjusted while applying is included.
void store_applied_digest(vx::Database& db, Local& local, Shadow& shadow, std::string_view type,
                          const std::string& id, std::vector<std::string>& errors) {
  if (type == kFolderType) {
    vx::Result<std::vector<vx::Folder>> folders = db.list_folders();
    if (!folders.ok()) {
      local.stale = true;
      errors.push_back(folders.error().message);
      return;
    }
    // Applying a folder can change only that row.
    for (vx::Folder& f : *folders) {
      if (f.id != id) continue;
      LocalFolder entry = make_folder(std::move(f));
      // View and shadow get the same digest; delete_folder later compares them to see whether the
      // folder was edited here.
      shadow.digests[entry.key] = entry.digest;
      local.folders[id] = std::move(entry);
      return;
    }
    // The row is gone, so only the view's entry is dropped; the shadow's digest is left alone.
    local.folders.erase(id);
    return;
  }
  Outcome<std::optional<vx::RemoteNote>> note = read_remote_note(db, id);
  if (!note.ok()) {
    local.stale = true;
    errors.push_back(note.error());
    return;
  }
  local.pending_notes.erase(id);
  if (!note.value()) {
    local.notes.erase(id);
    return;
  }
  LocalNote entry = make_note(*note.value());
  shadow.digests[record_key(type, id)] = entry.digest;
  local.notes[id] = std::move(entry);
}

Failure refresh_attachments(vx::Database& db, Local& local) {
  vx::Result<std::vector<vx::Attachment>> rows = db.list_attachments();
  if (!rows.ok()) {
    local.stale = true;
    return rows.error().message;
  }
  // Cleared only after a successful read, so a failure keeps the earlier entries, marked stale.
  local.attachments.clear();
  for (vx::Attachment& a : *rows) {
    std::string id = a.id;
    local.attachments.emplace(std::move(id), std::move(a));
  }
  return std::nullopt;
}

// Returns true when the deletion needs no more work, which includes a folder already gone and a
// database error, reported in `report`. False means the folder stays, because it was changed here
// or the database declined to remove it.
bool delete_folder(vx::Database& db, Local& local, Shadow& shadow, const std::string& id,
                   SyncReport& report) {
  std::string key = record_key(kFolderType, id);
  auto it = local.folders.find(id);
  if (it == local.folders.end()) {
    shadow.digests.erase(key);
    return true;
  }
  if (!shadow.unchanged(key, it->second.digest)) return false;
  vx::Result<bool> removed = db.remove_folder_if_empty(id);
  if (!removed.ok()) {
    report.errors.push_back(removed.error().message);
    return true;
  }
  if (!*removed) return false;
  local.folders.erase(it);
  shadow.digests.erase(key);
  report.deleted_here += 1;
  return true;
}

}  // namespace vexalune::sync
