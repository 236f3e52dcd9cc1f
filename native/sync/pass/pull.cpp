#include "pull.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>
#include <type_traits>

#include "note_pictures.h"
#include "sync_records.h"
#include "vx/database.h"
#include "write_batches.h"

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

std::string reason(const vx::JsonParseError& e) {
  return e.message;
}

// The ids of a note's attachments from their JSON text, or why they are not.
std::string read_id_list(const std::string& text, std::vector<std::string>& ids) {
  vx::JsonParse list = vx::parse_json(text);
  if (auto* e = std::get_if<vx::JsonParseError>(&list)) return reason(*e);
  const vx::Json& v = std::get<vx::Json>(list);
  if (!v.is_array()) return vx::reader::invalid_type(v, "a sequence");
  for (const vx::Json& id : v) {
    if (!id.is_string()) return vx::reader::invalid_type(id, "a string");
    ids.push_back(id.get<std::string>());
  }
  return {};
}

// Reads a record from its field map, field by field as `visit_list` lists
// them, and stops at the first refusal. A field that is absent, or of another
// type, keeps its value unless `required` names it: `missing(key)` then words
// the refusal. A document and an id list come as JSON text, and one that does
// not read is refused.
template <class VisitList, class Missing>
std::optional<std::string> read_wire_fields(const WireRecord& r, VisitList&& visit_list,
                                            std::initializer_list<std::string_view> required,
                                            Missing&& missing) {
  const vx::Json& f = r.fields;
  std::optional<std::string> refusal;
  visit_list([&](std::string_view key, auto& member, vx::FieldRule = vx::FieldRule::Plain) {
    using T = std::remove_cvref_t<decltype(member)>;
    if (refusal) return;
    const std::string name(key);
    const bool needed = std::find(required.begin(), required.end(), key) != required.end();
    if constexpr (std::is_same_v<T, std::optional<std::string>>) {
      member = text_member(f, name.c_str());
    } else if constexpr (std::is_same_v<T, std::optional<int64_t>>) {
      member = integer_member(f, name.c_str());
    } else {
      using Wire = std::conditional_t<std::is_same_v<T, int64_t>, int64_t, std::string>;
      std::optional<Wire> value;
      if constexpr (std::is_same_v<Wire, int64_t>) {
        value = integer_member(f, name.c_str());
      } else {
        value = text_member(f, name.c_str());
      }
      if (!value) {
        if (needed) refusal = missing(key);
        return;
      }
      if constexpr (std::is_same_v<T, vx::Json>) {
        vx::JsonParse parsed = vx::parse_json(*value);
        if (auto* e = std::get_if<vx::JsonParseError>(&parsed)) {
          refusal = r.record_type + " " + r.record_name + " has unreadable content: " + reason(*e);
          return;
        }
        member = std::move(std::get<vx::Json>(parsed));
      } else if constexpr (std::is_same_v<T, std::vector<std::string>>) {
        std::string fault = read_id_list(*value, member);
        if (!fault.empty()) {
          refusal = r.record_type + " " + r.record_name + " has unreadable " + name + ": " + fault;
        }
      } else {
        member = std::move(*value);
      }
    }
  });
  return refusal;
}

// "{type} record without {key}"
auto record_without(const WireRecord& r) {
  return
      [&r](std::string_view key) { return r.record_type + " record without " + std::string(key); };
}

Read<vx::Folder> read_folder(const WireRecord& r) {
  vx::Folder folder;
  if (std::optional<std::string> refusal = read_wire_fields(
          r, [&](auto&& visit) { vx::visit_fields(folder, visit); }, {"name", "updatedAt"},
          record_without(r))) {
    return {std::nullopt, std::move(*refusal)};
  }
  folder.id = r.record_name;
  return {std::move(folder), {}};
}

struct ReadAttachment {
  vx::Attachment row;
  std::string asset_path;
};

Read<ReadAttachment> read_attachment(const WireRecord& r) {
  ReadAttachment a;
  if (std::optional<std::string> refusal = read_wire_fields(
          r, [&](auto&& visit) { visit_attachment_wire_fields(a.row, a.asset_path, visit); },
          {"assetPath"},
          [&](std::string_view) {
            return "Attachment " + r.record_name + " arrived without its file";
          })) {
    return {std::nullopt, std::move(*refusal)};
  }
  a.row.id = r.record_name;
  return {std::move(a), {}};
}

Read<vx::RemoteNote> read_note(const WireRecord& r) {
  vx::RemoteNote note;
  // The document format's first version, when the record does not say.
  note.content_version = 1;
  if (std::optional<std::string> refusal = read_wire_fields(
          r, [&](auto&& visit) { visit_note_wire_fields(note, visit); },
          {"contentJson", "folderId", "updatedAt"}, record_without(r))) {
    return {std::nullopt, std::move(*refusal)};
  }
  note.id = r.record_name;
  return {std::move(note), {}};
}

struct Pull {
  vx::Database& db;
  Local& local;
  Shadow& shadow;
  SyncReport& report;
  const Between& between;
  WriteBatches* batches;

  void next() const {
    if (between) between();
  }

  // After the store's answer to one apply: counted and its stored digest
  // recorded, or its message kept.
  bool applied(const vx::Status& s, std::string_view type, const std::string& id) {
    if (!s.ok()) {
      report.errors.push_back(s.error().message);
      return false;
    }
    report.applied += 1;
    store_applied_digest(db, local, shadow, type, id, report.errors);
    return true;
  }

  // A record the store holds otherwise than received waits for what it
  // names; any other outcome leaves nothing waiting for it.
  void note_waiting(const std::string& key, const std::string& remote_digest, bool stored) {
    auto it = shadow.digests.find(key);
    if (stored && it != shadow.digests.end() && it->second != remote_digest) {
      if (auto was = shadow.waiting.find(key);
          was == shadow.waiting.end() || was->second != remote_digest) {
        shadow.waiting[key] = remote_digest;
      }
    } else {
      shadow.waiting.erase(key);
    }
  }

  // Remote against local: the remote row wins when the local one is
  // unchanged since it was exchanged, or when both changed and the remote
  // one is later. A tie keeps the local row, which the push then sends.
  template <class Row, class Apply>
  bool decide(const std::string& key, const std::string& remote_digest, int64_t remote_updated,
              const Row* local_row, Apply apply) {
    if (auto it = shadow.digests.find(key);
        it != shadow.digests.end() && it->second == remote_digest) {
      return false;
    }
    if (local_row == nullptr) {
      apply();
      return false;
    }
    if (local_row->digest == remote_digest) {
      shadow.digests[key] = remote_digest;
      return true;
    }
    if (shadow.unchanged(key, local_row->digest)) {
      apply();
      return false;
    }
    if (local_updated(*local_row) >= remote_updated) return false;
    apply();
    return false;
  }

  static int64_t local_updated(const LocalFolder& f) { return f.row.updated_at; }
  static int64_t local_updated(const LocalNote& n) { return n.updated_at; }

  void decide_folder(const vx::Folder& folder) {
    auto it = local.folders.find(folder.id);
    const LocalFolder* row = it == local.folders.end() ? nullptr : &it->second;
    const std::string key = record_key(kFolderType, folder.id);
    const std::string remote_digest = digest(folder_fields(folder));
    bool stored = false;
    decide(key, remote_digest, folder.updated_at, row,
           [&] { stored = applied(db.apply_remote_folder(folder), kFolderType, folder.id); });
    note_waiting(key, remote_digest, stored);
  }

  // A waiting note that the answer did not write, being changed here: the
  // pictures of the record that are here now are linked to the note as it
  // stands here, while its document still shows them, and it waits on while
  // it shows one that is not here yet.
  void link_arrived(const std::string& key, const std::string& remote_digest,
                    const vx::RemoteNote& note) {
    Outcome<std::optional<vx::RemoteNote>> here = read_remote_note(db, note.id);
    if (!here.ok()) {
      report.errors.push_back(here.error());
      return;
    }
    if (!here.value()) {
      shadow.waiting.erase(key);
      return;
    }
    const std::set<std::string> shown = shown_pictures(here.value()->content);
    const std::vector<std::string>& linked = here.value()->attachment_ids;
    bool waits = false;
    bool wrote = false;
    for (const std::string& id : note.attachment_ids) {
      if (!shown.contains(id) || std::find(linked.begin(), linked.end(), id) != linked.end()) {
        continue;
      }
      if (!local.attachments.contains(id)) {
        waits = true;
        continue;
      }
      if (batches && !wrote) batches->before_write(key);
      if (vx::Status s = db.link_attachment(note.id, id); !s.ok()) {
        report.errors.push_back(s.error().message);
        waits = true;
        continue;
      }
      wrote = true;
    }
    if (wrote) {
      if (Failure e = reread_note(db, local, note.id)) {
        local.stale = true;
        report.errors.push_back(*e);
      }
    }
    if (waits) {
      shadow.waiting[key] = remote_digest;
    } else {
      shadow.waiting.erase(key);
    }
  }

  void decide_note(const vx::RemoteNote& note) {
    auto it = local.notes.find(note.id);
    const LocalNote* row = it == local.notes.end() ? nullptr : &it->second;
    const std::string key = record_key(kNoteType, note.id);
    const std::string remote_digest = digest(note_fields(note));
    const bool was_waiting = shadow.waiting.count(key) != 0;
    bool stored = false;
    // Same content on both sides: the note now matches the shadow.
    if (decide(key, remote_digest, note.updated_at, row, [&] {
          if (batches) batches->before_write(key);
          stored = applied(db.apply_remote_note(note), kNoteType, note.id);
        })) {
      local.pending_notes.erase(note.id);
    }
    if (was_waiting && !stored) {
      link_arrived(key, remote_digest, note);
    } else {
      note_waiting(key, remote_digest, stored);
    }
  }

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
      bool last = ready.empty();
      std::vector<vx::Folder>& wave = last ? waiting : ready;
      for (const vx::Folder& f : wave) {
        next();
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
    if (any) {
      if (Failure e = refresh_attachments(db, local)) report.errors.push_back(*e);
    }
  }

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
    if (batches) batches->commit();
  }

  void deletions(const std::vector<RecordRef>& deleted) {
    std::vector<std::string> pending;
    for (const RecordRef& d : deleted) {
      if (d.record_type == kFolderType) pending.push_back(d.record_name);
    }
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
    // A deleted folder waits for nothing any more.
    for (const RecordRef& d : deleted) {
      if (d.record_type == kFolderType)
        shadow.waiting.erase(record_key(kFolderType, d.record_name));
    }
  }

  // A record asked for again that the cloud no longer holds waits for
  // nothing.
  void forget_missing(const std::vector<WireRecord>& records,
                      const std::vector<std::string>& asked) {
    if (asked.empty()) return;
    std::set<std::string> present;
    for (const WireRecord& r : records) present.insert(record_key(r.record_type, r.record_name));
    for (const std::string& key : asked) {
      if (!present.contains(key)) shadow.waiting.erase(key);
    }
  }
};

}  // namespace

std::optional<std::string> text_member(const vx::Json& fields, const char* name) {
  auto it = fields.find(name);
  if (it == fields.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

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
    if (std::isnan(d)) return 0;
    if (d >= 9223372036854775808.0) return kMax;
    if (d < -9223372036854775808.0) return kMin;
    return static_cast<int64_t>(d);
  }
  return std::nullopt;
}

void pull(vx::Database& db, Local& local, Shadow& shadow, FetchResult fetched, SyncReport& report,
          const Between& between, WriteBatches* batches) {
  std::size_t errors_before = report.errors.size();
  Pull p{db, local, shadow, report, between, batches};
  p.forget_missing(fetched.records, fetched.recalled);
  p.folders(fetched.records);
  p.attachments(fetched.records);
  p.notes(fetched.records);
  p.deletions(fetched.deleted_ids);
  if (report.errors.size() == errors_before) shadow.token = fetched.next_token;
}

}  // namespace vexalune::sync
