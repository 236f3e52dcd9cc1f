#pragma once
// The sync engine's vocabulary: record types and keys, the field maps that
// carry a folder, note or attachment to the cloud, and their digests.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "vx/json.h"
#include "vx/record_fields.h"
#include "vx/records.h"
#include "vx/sync.h"

namespace vexalune::sync {

inline constexpr std::string_view kFolderType = "Folder";
inline constexpr std::string_view kNoteType = "Note";
inline constexpr std::string_view kAttachmentType = "Attachment";
// Stands where an attachment's digest would: attachments are sent once.
inline constexpr std::string_view kPresent = "present";

// A record's fields, members in ascending byte order of their names.
using FieldMap = vx::Json;

// "{type}/{id}": the key of a row in the shadow's maps.
std::string record_key(std::string_view type, std::string_view id);

// The canonical JSON text: compact, members sorted, shortest round-trip
// numbers, only quote, backslash and control characters escaped.
std::string canonical_text(const vx::Json& value);

// SipHash-1-3 (zero key) of the canonical text and one 0xFF byte, as 16
// lower-case hex digits.
std::string digest(const FieldMap& fields);

// The field lists of the notes and attachments exchanged, in the order a pull
// checks them; a folder is exchanged with the fields of its record. A note's
// document and attachment ids travel as JSON text.
//
// visit_note_shared_fields(visit, notes...) calls visit(key, notes.member...)
// for each field a store note and its exchanged form share under one name.
template <class V, class... R>
void visit_note_shared_fields(V&& visit, R&... notes) {
  visit("id", notes.id...);
  visit("folderId", notes.folder_id...);
  visit("title", notes.title...);
  visit("contentVersion", notes.content_version...);
  visit("createdAt", notes.created_at...);
  visit("updatedAt", notes.updated_at...);
  visit("archivedAt", notes.archived_at...);
  visit("trashedAt", notes.trashed_at...);
}

template <class R, class V>
void visit_note_wire_fields(R& note, V&& visit) {
  vx::visit_each(visit, "contentJson", note.content, "attachmentIds", note.attachment_ids);
  visit_note_shared_fields(visit, note);
}

// `asset_path`: where the bridge reads the attachment's file from.
template <class R, class P, class V>
void visit_attachment_wire_fields(R& attachment, P& asset_path, V&& visit) {
  vx::visit_each(visit, "assetPath", asset_path);
  vx::visit_attachment_head(attachment, visit);
}

FieldMap folder_fields(const vx::Folder& folder);
FieldMap note_fields(const vx::RemoteNote& note);
// `asset_path` is where the bridge reads the attachment's file from.
FieldMap attachment_fields(const vx::Attachment& attachment,
                           const std::filesystem::path& asset_path);
// True when an attachment record holds every field that each attachment
// carries, not only its file and id (a send that stopped half way).
bool attachment_record_whole(const vx::Json& fields);

// A store note as the engine exchanges it (no plain text, no revision).
vx::RemoteNote local_note(const vx::Note& note, std::vector<std::string> attachment_ids);

}  // namespace vexalune::sync
