/*
 * Keeps a view of the library between sync passes and updates it from the database's list of
 * written rows instead of reading everything again. read_local builds the view in steps the first
 * time and later applies only what was written. During a pass, settle absorbs the pass's own
 * writes and catch_up brings in those of others. Each of them takes the written rows from the
 * database, so the order of the calls decides whose writes a list holds. Any failure invalidates
 * the view, and the next read_local rebuilds it.
 */
#include "local_view.h"

#include "sync_records.h"
#include "sync_report.h"
#include "vx/database.h"

namespace vexalune::sync {

namespace {

LocalFolder make_folder(vx::Folder row) {
  LocalFolder f;
  f.key = record_key(kFolderType, row.id);
  f.digest = digest(folder_fields(row));
  f.row = std::move(row);
  return f;
}

LocalNote make_note(const vx::RemoteNote& note) {
  LocalNote n;
  n.folder_id = note.folder_id;
  n.updated_at = note.updated_at;
  n.key = record_key(kNoteType, note.id);
  n.digest = digest(note_fields(note));
  return n;
}

}  // namespace

// The returned pointer leads to the cache's own view, which later calls change in place. `between`
// is used only when a full build is needed.
Outcome<Local*> LocalCache::read_local(vx::Database& db, const Shadow& shadow,
                                       const Between& between) {
  if (valid_ && db_ == &db && shadow_ == &shadow) {
    vx::Result<vx::WrittenRows> written = db.take_written_rows();
    // An unreadable list, or one that says everything may have changed, falls through to the full
    // build. A failure while applying a usable list is returned instead.
    if (written.ok() && !written->all) {
      if (Failure e = apply(db, *written)) {
        valid_ = false;
        return Outcome<Local*>::fail(*e);
      }
      return &view_;
    }
  }
  // The build fills view_ in place, so the view must count as invalid until the last step has
  // succeeded.
  valid_ = false;
  if (Failure e = build(db, between)) return Outcome<Local*>::fail(*e);
  valid_ = true;
  db_ = &db;
  shadow_ = &shadow;
  return &view_;
}

Failure LocalCache::build(vx::Database& db, const Between& between) {
  // With 600 notes the steps read 256, 256 and 88 notes, and a fourth, empty one ends the loop, so
  // `between` runs four times.
  constexpr int64_t kNotesPerStep = 256;
  // Whatever was written before is read below; what is written between the
  // steps comes back through catch_up.
  if (vx::Result<vx::WrittenRows> started = db.take_written_rows(); !started.ok()) {
    return started.error().message;
  }
  view_ = Local();
  vx::Result<std::vector<vx::Folder>> folders = db.list_folders();
  if (!folders.ok()) return folders.error().message;
  view_.folders.reserve(folders->size());
  for (vx::Folder& f : *folders) {
    std::string id = f.id;
    view_.folders.emplace(std::move(id), make_folder(std::move(f)));
  }
  if (Failure e = refresh_attachments(db, view_)) return e;
  std::string after;
  for (;;) {
    // Called when no batch is held, only the finished entries in view_. Writes made here are why a
    // pass needs catch_up afterwards.
    if (between) between();
    vx::Result<std::vector<vx::Note>> notes = db.notes_after(after, kNotesPerStep);
    if (!notes.ok()) return notes.error().message;
    if (notes->empty()) break;
    // The range runs from the first to the last id of the batch, which relies on notes_after
    // returning notes in id order.
    vx::Result<std::vector<vx::NoteAttachmentLink>> links =
        db.links_between(notes->front().id, notes->back().id);
    if (!links.ok()) return links.error().message;
    std::unordered_map<std::string, std::vector<std::string>> linked;
    for (vx::NoteAttachmentLink& l : *links) {
      linked[l.note_id].push_back(std::move(l.attachment_id));
    }
    for (vx::Note& n : *notes) {
      std::vector<std::string> ids;
      if (auto it = linked.find(n.id); it != linked.end()) ids = std::move(it->second);
      // Replaces an entry already present, so the latest reading of a note wins.
      view_.notes.insert_or_assign(n.id, make_note(local_note(n, std::move(ids))));
      view_.pending_notes.insert(n.id);
    }
    // Continuing from an id rather than a position means that notes deleted between steps do not
    // make the next batch skip others.
    after = notes->back().id;
  }
  return std::nullopt;
}

// Folders and attachments are reread as whole tables, notes one by one. A failure can leave some
// parts updated and others not, so both callers invalidate the view.
Failure LocalCache::apply(vx::Database& db, const vx::WrittenRows& written) {
  if (written.folders) {
    vx::Result<std::vector<vx::Folder>> folders = db.list_folders();
    if (!folders.ok()) return folders.error().message;
    // Emptied so that folders deleted since the last reading disappear, but only once the new rows
    // are in hand.
    view_.folders.clear();
    for (vx::Folder& f : *folders) {
      std::string id = f.id;
      view_.folders.emplace(std::move(id), make_folder(std::move(f)));
    }
  }
  if (written.attachments) {
    if (Failure e = refresh_attachments(db, view_)) return e;
  }
  for (const std::string& id : written.note_ids) {
    if (Failure e = reread_note(db, view_, id)) return e;
  }
  return std::nullopt;
}

// Takes the pass's own writes off the list, so that a following catch_up does not mark them as
// pending again. Folder and note rows are not reread here, since store_applied_digest and
// delete_folder update those entries as they go; only attachments are.
Failure LocalCache::settle(vx::Database& db) {
  vx::Result<vx::WrittenRows> own = db.take_written_rows();
  Failure e;
  if (!own.ok()) {
    e = own.error().message;
  } else if (own->all || own->attachments) {
    e = refresh_attachments(db, view_);
  }
  // A stale mark from an earlier failed reread also ends the view's life, even when this call
  // itself succeeds and returns no failure.
  if (e || view_.stale) valid_ = false;
  return e;
}

Failure LocalCache::catch_up(vx::Database& db) {
  vx::Result<vx::WrittenRows> written = db.take_written_rows();
  Failure e;
  if (!written.ok()) {
    e = written.error().message;
  } else if (written->all) {
    // Unlike read_local, this does not rebuild: the pass is already working from the current view,
    // so it fails and leaves the full reading to the next pass.
    e = "the library changed too much during the sync pass; the next pass reads it again";
  } else {
    e = apply(db, *written);
  }
  if (e) valid_ = false;
  return e;
}

Outcome<std::optional<vx::RemoteNote>> read_remote_note(vx::Database& db, const std::string& id) {
  using R = Outcome<std::optional<vx::RemoteNote>>;
  vx::Result<std::optional<vx::Note>> note = db.get_note(id);
  if (!note.ok()) return R::fail(note.error().message);
  if (!note->has_value()) return std::optional<vx::RemoteNote>();
  // Read separately because the note's digest also covers its attachment ids.
  vx::Result<std::vector<std::string>> ids = db.note_attachment_ids(id);
  if (!ids.ok()) return R::fail(ids.error().message);
  return std::optional<vx::RemoteNote>(local_note(**note, std::move(*ids)));
}

// For rows written outside the pass: the note becomes pending and the shadow is left untouched, so
// the edit can still be told from what was last synced. store_applied_digest does the opposite on
// both points.
Failure reread_note(vx::Database& db, Local& local, const std::string& id) {
  Outcome<std::optional<vx::RemoteNote>> note = read_remote_note(db, id);
  if (!note.ok()) return note.error();
  if (!note.value()) {
    // A deleted note must leave both collections, or pending_notes would name a note the view no
    // longer has.
    local.notes.erase(id);
    local.pending_notes.erase(id);
    return std::nullopt;
  }
  local.notes.insert_or_assign(id, make_note(*note.value()));
  local.pending_notes.insert(id);
  return std::nullopt;
}

// Records a change just applied from the cloud. The row is read back, so the digest matches what
// is stored even where that differs from the incoming record.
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
      // Must be the digest that goes into the view, because delete_folder takes a difference
      // between the two as a local edit.
      shadow.digests[entry.key] = entry.digest;
      local.folders[id] = std::move(entry);
      return;
    }
    local.folders.erase(id);
    return;
  }
  Outcome<std::optional<vx::RemoteNote>> note = read_remote_note(db, id);
  if (!note.ok()) {
    local.stale = true;
    errors.push_back(note.error());
    return;
  }
  // Done only after the read succeeded; on failure the note stays pending and the view is stale.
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
  // Reads the rows before touching the view, so a failure leaves the old entries in place.
  vx::Result<std::vector<vx::Attachment>> rows = db.list_attachments();
  if (!rows.ok()) {
    local.stale = true;
    return rows.error().message;
  }
  local.attachments.clear();
  for (vx::Attachment& a : *rows) {
    std::string id = a.id;
    local.attachments.emplace(std::move(id), std::move(a));
  }
  return std::nullopt;
}

bool delete_folder(vx::Database& db, Local& local, Shadow& shadow, const std::string& id,
                   SyncReport& report) {
  std::string key = record_key(kFolderType, id);
  auto it = local.folders.find(id);
  if (it == local.folders.end()) {
    // Nothing is left to delete, so only the remembered digest goes, and deleted_here is not
    // raised.
    shadow.digests.erase(key);
    return true;
  }
  // A folder edited here since the last sync is kept, and false tells the caller so.
  if (!shadow.unchanged(key, it->second.digest)) return false;
  vx::Result<bool> removed = db.remove_folder_if_empty(id);
  if (!removed.ok()) {
    report.errors.push_back(removed.error().message);
    // Counts as dealt with, since the error is in the report; view and shadow keep their entries.
    return true;
  }
  if (!*removed) return false;
  // View, shadow and count change only after the database confirmed the removal.
  local.folders.erase(it);
  shadow.digests.erase(key);
  report.deleted_here += 1;
  return true;
}

}  // namespace vexalune::sync
