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
template <class R, class V>
void visit_note_wire_fields(R& note, V&& visit) {
  vx::visit_each(visit, "contentJson", note.content, "attachmentIds", note.attachment_ids, "id",
                 note.id, "folderId", note.folder_id, "title", note.title, "contentVersion",
                 note.content_version, "createdAt", note.created_at, "updatedAt", note.updated_at,
                 "archivedAt", note.archived_at, "trashedAt", note.trashed_at);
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

// A store note as the engine exchanges it (no plain text, no revision).
vx::RemoteNote local_note(const vx::Note& note, std::vector<std::string> attachment_ids);

}  // namespace vexalune::sync
