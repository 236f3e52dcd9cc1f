/*
 * Brings a fetch's records and deletions into the local library. Each record is first read into a
 * typed row or refused with a message, and a refusal goes to the report while the rest go on.
 * Folders and notes then pass through decide, which weighs the remote digest, the local one and
 * the shadow's to choose whether to apply. Folders come first, then attachments, notes and
 * deletions, with the between callback run ahead of each step. The shadow's token moves on only
 * when the whole run added no error.
 */
#include "pull.h"

#include <cmath>
#include <limits>
#include <set>

#include "sync_records.h"
#include "vx/database.h"

namespace vexalune::sync {

namespace {

constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
constexpr int64_t kMin = std::numeric_limits<int64_t>::min();

// A record read from the answer, or the message that refuses it.
template <class T>
struct Read {
  std::optional<T> value;
  std::string refusal;
};

// Only name and updatedAt are required. updatedAt has no fallback because decide compares it with
// the local row's time when both sides changed; a parentId that is null or not a string reads as
// no parent.
Read<vx::Folder> read_folder(const WireRecord& r) {
  const vx::Json& f = r.fields;
  vx::Folder folder;
  folder.id = r.record_name;
  folder.parent_id = text_member(f, "parentId");
  std::optional<std::string> name = text_member(f, "name");
  if (!name) return {std::nullopt, "Folder record without name"};
  folder.name = std::move(*name);
  folder.sibling_order = integer_member(f, "siblingOrder").value_or(0);
  folder.created_at = integer_member(f, "createdAt").value_or(0);
  std::optional<int64_t> updated = integer_member(f, "updatedAt");
  if (!updated) return {std::nullopt, "Folder record without updatedAt"};
  folder.updated_at = *updated;
  folder.protected_role = text_member(f, "protectedRole");
  return {std::move(folder), {}};
}

struct ReadAttachment {
  vx::Attachment row;
  std::string asset_path;
};

Read<ReadAttachment> read_attachment(const WireRecord& r) {
  const vx::Json& f = r.fields;
  ReadAttachment a;
  a.row.id = r.record_name;
  std::optional<std::string> path = text_member(f, "assetPath");
  if (!path) return {std::nullopt, "Attachment " + r.record_name + " arrived without its file"};
  a.asset_path = std::move(*path);
  a.row.original_name = text_member(f, "originalName").value_or("");
  a.row.media_type = text_member(f, "mediaType").value_or("");
  a.row.byte_length = integer_member(f, "byteLength").value_or(0);
  a.row.created_at = integer_member(f, "createdAt").value_or(0);
  a.row.checksum = text_member(f, "checksum");
  return {std::move(a), {}};
}

std::string reason(const vx::JsonParseError& e) {
  return e.message;
}

// contentJson and attachmentIds are strings that hold JSON text themselves, so each is parsed a
// second time here. A fault in either refuses the whole note, so it is never stored half read.
Read<vx::RemoteNote> read_note(const WireRecord& r) {
  const vx::Json& f = r.fields;
  vx::RemoteNote note;
  note.id = r.record_name;
  std::optional<std::string> content = text_member(f, "contentJson");
  if (!content) return {std::nullopt, "Note record without contentJson"};
  vx::JsonParse parsed = vx::parse_json(*content);
  if (auto* e = std::get_if<vx::JsonParseError>(&parsed)) {
    return {std::nullopt, "Note " + r.record_name + " has unreadable content: " + reason(*e)};
  }
  note.content = std::move(std::get<vx::Json>(parsed));
  // A missing attachmentIds leaves the list empty, but one that is present must be an array of
  // strings. For example, ["a",7] is refused at the 7, and the "a" already added is dropped with
  // the note.
  if (std::optional<std::string> ids = text_member(f, "attachmentIds")) {
    vx::JsonParse list = vx::parse_json(*ids);
    std::string fault;
    if (auto* e = std::get_if<vx::JsonParseError>(&list)) {
      fault = reason(*e);
    } else {
      const vx::Json& v = std::get<vx::Json>(list);
      if (!v.is_array()) {
        fault = vx::reader::invalid_type(v, "a sequence");
      } else {
        for (const vx::Json& id : v) {
          if (!id.is_string()) {
            fault = vx::reader::invalid_type(id, "a string");
            break;
          }
          note.attachment_ids.push_back(id.get<std::string>());
        }
      }
    }
    if (!fault.empty()) {
      return {std::nullopt, "Note " + r.record_name + " has unreadable attachmentIds: " + fault};
    }
  }
  std::optional<std::string> folder = text_member(f, "folderId");
  if (!folder) return {std::nullopt, "Note record without folderId"};
  note.folder_id = std::move(*folder);
  note.title = text_member(f, "title").value_or("");
  note.content_version = integer_member(f, "contentVersion").value_or(1);
  note.created_at = integer_member(f, "createdAt").value_or(0);
  std::optional<int64_t> updated = integer_member(f, "updatedAt");
  if (!updated) return {std::nullopt, "Note record without updatedAt"};
  note.updated_at = *updated;
  note.archived_at = integer_member(f, "archivedAt");
  note.trashed_at = integer_member(f, "trashedAt");
  return {std::move(note), {}};
}

struct Pull {
  vx::Database& db;
  Local& local;
  Shadow& shadow;
  SyncReport& report;
  const Between& between;

  void next() const {
    if (between) between();
  }

  // After the store's answer to one apply: counted and its stored digest
  // recorded, or its message kept.
  void applied(const vx::Status& s, std::string_view type, const std::string& id) {
    // A failed apply returns before the shadow is touched, and its message keeps pull from moving
    // the token on.
    if (!s.ok()) {
      report.errors.push_back(s.error().message);
      return;
    }
    report.applied += 1;
    store_applied_digest(db, local, shadow, type, id, report.errors);
  }

  // Remote against local: the remote row wins when the local one is
  // unchanged since it was exchanged, or when both changed and the remote
  // one is later. A tie keeps the local row, which the push then sends.
  template <class Row, class Apply>
  bool decide(const std::string& key, const std::string& remote_digest, int64_t remote_updated,
              const Row* local_row, Apply apply) {
    // The remote side is as it was last exchanged, so any difference is a local one and stays.
    // This holds without a local row too: a record gone here is not brought back by an unchanged
    // remote copy.
    if (auto it = shadow.digests.find(key);
        it != shadow.digests.end() && it->second == remote_digest) {
      return false;
    }
    if (local_row == nullptr) {
      apply();
      return false;
    }
    // Both sides already agree and only the shadow lags, so its digest is set without a write.
    // This is the one case that returns true, which decide_note uses to drop the note from the
    // pending ones.
    if (local_row->digest == remote_digest) {
      shadow.digests[key] = remote_digest;
      return true;
    }
    if (shadow.unchanged(key, local_row->digest)) {
      apply();
      return false;
    }
    // Both sides changed. With a local time of 200, a remote 200 leaves the local row and the
    // shadow as they are, while a remote 201 is applied.
    if (local_updated(*local_row) >= remote_updated) return false;
    apply();
    return false;
  }

  static int64_t local_updated(const LocalFolder& f) { return f.row.updated_at; }
  static int64_t local_updated(const LocalNote& n) { return n.updated_at; }

  // The digest is taken from the folder as read, not from the raw fields, so a record without
  // siblingOrder has the same digest as one that says 0.
  void decide_folder(const vx::Folder& folder) {
    auto it = local.folders.find(folder.id);
    const LocalFolder* row = it == local.folders.end() ? nullptr : &it->second;
    decide(record_key(kFolderType, folder.id), digest(folder_fields(folder)), folder.updated_at,
           row, [&] { applied(db.apply_remote_folder(folder), kFolderType, folder.id); });
  }

  void decide_note(const vx::RemoteNote& note) {
    auto it = local.notes.find(note.id);
    const LocalNote* row = it == local.notes.end() ? nullptr : &it->second;
    // Same content on both sides: the note now matches the shadow.
    if (decide(record_key(kNoteType, note.id), digest(note_fields(note)), note.updated_at, row,
               [&] { applied(db.apply_remote_note(note), kNoteType, note.id); })) {
      local.pending_notes.erase(note.id);
    }
  }

  // Applies folders in waves, so that a parent in the same answer goes before its children. Given
  // C under B, B under A, and A, in that order, the first wave is A, the second B and the third C.
  void folders(const std::vector<WireRecord>& records) {
    std::vector<vx::Folder> pending;
    for (const WireRecord& r : records) {
      if (r.record_type != kFolderType) continue;
      Read<vx::Folder> read = read_folder(r);
      if (!read.value) {
        report.errors.push_back(std::move(read.refusal));
        continue;
      }
      pending.push_back(std::move(*read.value));
    }
    // A parent that is not among these ids will not turn up in a later wave, so its children need
    // not wait for it.
    std::set<std::string> incoming;
    for (const vx::Folder& f : pending) incoming.insert(f.id);
    std::set<std::string> handled;
    while (!pending.empty()) {
      std::vector<vx::Folder> ready;
      std::vector<vx::Folder> waiting;
      for (vx::Folder& f : pending) {
        bool is_ready =
            !f.parent_id || incoming.count(*f.parent_id) == 0 || handled.count(*f.parent_id) != 0;
        (is_ready ? ready : waiting).push_back(std::move(f));
      }
      // Nothing is ready when the folders left wait on each other in a ring. They are then tried
      // once in their present order and the loop ends; without this it would never finish.
      bool last = ready.empty();
      std::vector<vx::Folder>& wave = last ? waiting : ready;
      for (const vx::Folder& f : wave) {
        next();
        // Marked whatever decide_folder does, so a folder that was kept local or failed to apply
        // does not hold back its children.
        handled.insert(f.id);
        decide_folder(f);
      }
      if (last) break;
      pending = std::move(waiting);
    }
  }

  void attachments(const std::vector<WireRecord>& records) {
    bool any = false;
    for (const WireRecord& r : records) {
      if (r.record_type != kAttachmentType) continue;
      next();
      std::string key = record_key(kAttachmentType, r.record_name);
      // Attachments are not weighed by digest or time as folders and notes are: once the shadow
      // counts one as exchanged, its record is not even read. A refused or failed one gets no
      // entry here.
      if (shadow.exchanged(key)) continue;
      Read<ReadAttachment> read = read_attachment(r);
      if (!read.value) {
        report.errors.push_back(std::move(read.refusal));
        continue;
      }
      vx::Status s = db.apply_remote_attachment(read.value->row, read.value->asset_path);
      if (!s.ok()) {
        report.errors.push_back(s.error().message);
        continue;
      }
      shadow.digests[key] = std::string(kPresent);
      report.applied += 1;
      any = true;
    }
    // One refresh after the loop covers all the new rows, and it comes before the notes are
    // decided.
    if (any) {
      if (Failure e = refresh_attachments(db, local)) report.errors.push_back(*e);
    }
  }

  // Empties the fields of each note record as it goes, which is why the list is not const. Nothing
  // after this may read those fields; deletions works from its own list.
  void notes(std::vector<WireRecord>& records) {
    for (WireRecord& r : records) {
      if (r.record_type != kNoteType) continue;
      next();
      Read<vx::RemoteNote> read = read_note(r);
      // Freed record by record, not all at once after the last one.
      r.fields = vx::Json();
      if (!read.value) {
        report.errors.push_back(std::move(read.refusal));
        continue;
      }
      decide_note(*read.value);
    }
  }

  // Acts on folder deletions only; references of other types are passed over.
  void deletions(const std::vector<RecordRef>& deleted) {
    std::vector<std::string> pending;
    for (const RecordRef& d : deleted) {
      if (d.record_type == kFolderType) pending.push_back(d.record_name);
    }
    // Ids that delete_folder turns down are tried again as long as a round gets rid of at least
    // one. If P can go only after C, the list P, C leaves P in the first round, clears it in the
    // second and stops on the empty third.
    for (;;) {
      std::vector<std::string> left;
      for (const std::string& id : pending) {
        next();
        if (!delete_folder(db, local, shadow, id, report)) left.push_back(id);
      }
      bool dropped = left.size() != pending.size();
      pending = std::move(left);
      if (!dropped) break;
    }
    // Kept here: without its digest the push sends it back to the cloud.
    for (const std::string& id : pending) shadow.digests.erase(record_key(kFolderType, id));
  }
};

}  // namespace

// A null or a value of another type counts as missing, so callers need only one check.
std::optional<std::string> text_member(const vx::Json& fields, const char* name) {
  auto it = fields.find(name);
  if (it == fields.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

// Out-of-range numbers are clamped, not refused: 1e19 gives kMax. Fractions are cut towards zero,
// so 2.9 gives 2 and -2.9 gives -2.
std::optional<int64_t> integer_member(const vx::Json& fields, const char* name) {
  auto it = fields.find(name);
  if (it == fields.end()) return std::nullopt;
  if (it->is_number_unsigned()) {
    uint64_t u = it->get<uint64_t>();
    return u > static_cast<uint64_t>(kMax) ? kMax : static_cast<int64_t>(u);
  }
  if (it->is_number_integer()) return it->get<int64_t>();
  if (it->is_number_float()) {
    double d = std::trunc(it->get<double>());
    // NaN fails both range checks below and would reach the cast, whose result is then undefined.
    if (std::isnan(d)) return 0;
    // The bound is 2^63 because a double cannot hold kMax exactly. The lower bound, -2^63, is
    // exact and fits, so only values below it are clamped.
    if (d >= 9223372036854775808.0) return kMax;
    if (d < -9223372036854775808.0) return kMin;
    return static_cast<int64_t>(d);
  }
  return std::nullopt;
}

void pull(vx::Database& db, Local& local, Shadow& shadow, FetchResult fetched, SyncReport& report,
          const Between& between) {
  // The report may already hold errors from earlier steps; only those added from here on hold the
  // token back.
  std::size_t errors_before = report.errors.size();
  Pull p{db, local, shadow, report, between};
  p.folders(fetched.records);
  p.attachments(fetched.records);
  p.notes(fetched.records);
  p.deletions(fetched.deleted_ids);
  if (report.errors.size() == errors_before) shadow.token = fetched.next_token;
}

}  // namespace vexalune::sync
