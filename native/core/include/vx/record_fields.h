#pragma once

// Each record's fields, written once: its JSON keys and members in field
// order. The readers, the text writers and the JSON trees all walk these
// lists, so that a key or a field is named in one place.
//
// visit_fields(record, visit) calls visit(key, member) for every field in
// order, or visit(key, member, rule) where the field departs from the plain
// rule. The record may be const (writers) or not (readers).

#include <concepts>
#include <cstdint>
#include <span>
#include <string_view>
#include <type_traits>

#include "vx/records.h"

namespace vx {

// How a field departs from the plain rule: always written, null for none,
// and required on reading unless it is a std::optional.
enum class FieldRule : uint8_t {
  Plain,
  // Left out of the written text when none.
  OmitWhenNone,
  // The array form may end before this field, which is then none.
  MayEndArray,
};

// JSON text kept as it is: a stored document written without parsing it.
struct JsonText {
  std::string_view text;
};

// Bytes written as a base64 string in place of a record's own text.
struct Base64Bytes {
  std::span<const uint8_t> bytes;
};

template <class R, class T>
concept RecordOf = std::same_as<std::remove_const_t<R>, T>;

// A note, or a notes row whose stored content stands in for the document.
template <class R>
concept NoteLike = RecordOf<R, Note> || requires(R& r) {
  r.content_json;
};

template <RecordOf<Folder> R, class V>
void visit_fields(R& r, V&& visit) {
  visit("id", r.id);
  visit("parentId", r.parent_id);
  visit("name", r.name);
  visit("siblingOrder", r.sibling_order);
  visit("createdAt", r.created_at);
  visit("updatedAt", r.updated_at);
  visit("protectedRole", r.protected_role);
}

template <NoteLike R, class V>
void visit_fields(R& r, V&& visit) {
  visit("id", r.id);
  visit("folderId", r.folder_id);
  visit("title", r.title);
  if constexpr (requires { r.content_json; }) {
    const JsonText stored{r.content_json};
    visit("content", stored);
  } else {
    visit("content", r.content);
  }
  visit("contentVersion", r.content_version);
  visit("plainText", r.plain_text);
  visit("createdAt", r.created_at);
  visit("updatedAt", r.updated_at);
  visit("revision", r.revision);
  visit("archivedAt", r.archived_at);
  visit("trashedAt", r.trashed_at);
}

template <RecordOf<NoteSummary> R, class V>
void visit_fields(R& r, V&& visit) {
  visit("id", r.id);
  visit("folderId", r.folder_id);
  visit("title", r.title);
  visit("preview", r.preview);
  visit("updatedAt", r.updated_at);
  visit("createdAt", r.created_at);
  visit("revision", r.revision);
  visit("archivedAt", r.archived_at);
  visit("trashedAt", r.trashed_at);
}

// The fields an attachment shares with its portable form.
template <class R, class V>
void visit_attachment_head(R& r, V&& visit) {
  visit("id", r.id);
  visit("originalName", r.original_name);
  visit("mediaType", r.media_type);
  visit("byteLength", r.byte_length);
  visit("createdAt", r.created_at);
  visit("checksum", r.checksum, FieldRule::OmitWhenNone);
}

template <RecordOf<Attachment> R, class V>
void visit_fields(R& r, V&& visit) {
  visit_attachment_head(r, visit);
  visit("ownedRelativePath", r.owned_relative_path, FieldRule::OmitWhenNone);
}

// A portable attachment with `data` as its dataBase64 field.
template <class R, class D, class V>
void visit_portable_attachment(R& r, D& data, V&& visit) {
  visit_attachment_head(r, visit);
  visit("dataBase64", data);
}

template <RecordOf<PortableAttachment> R, class V>
void visit_fields(R& r, V&& visit) {
  visit_portable_attachment(r, r.data_base64, visit);
}

template <RecordOf<NoteAttachmentLink> R, class V>
void visit_fields(R& r, V&& visit) {
  visit("noteId", r.note_id);
  visit("attachmentId", r.attachment_id);
}

template <RecordOf<SaveReceipt> R, class V>
void visit_fields(R& r, V&& visit) {
  visit("noteId", r.note_id);
  visit("revision", r.revision);
  visit("updatedAt", r.updated_at);
}

template <RecordOf<LibraryCounts> R, class V>
void visit_fields(R& r, V&& visit) {
  visit("all", r.all);
  visit("inbox", r.inbox);
  visit("archive", r.archive);
  visit("trash", r.trash);
  visit("byFolder", r.by_folder);
}

// The four record lists a snapshot and a portable library share.
template <class R, class V>
void visit_library_lists(R& r, V&& visit) {
  visit("folders", r.folders);
  visit("notes", r.notes);
  visit("attachments", r.attachments);
  visit("noteAttachments", r.note_attachments);
}

template <RecordOf<LibrarySnapshot> R, class V>
void visit_fields(R& r, V&& visit) {
  visit_library_lists(r, visit);
}

template <RecordOf<AppInfo> R, class V>
void visit_fields(R& r, V&& visit) {
  visit("name", r.name);
  visit("version", r.version);
}

template <RecordOf<PortableLibrary> R, class V>
void visit_fields(R& r, V&& visit) {
  visit("schemaVersion", r.schema_version);
  visit("contentVersion", r.content_version);
  visit("exportedAt", r.exported_at);
  visit("app", r.app);
  visit_library_lists(r, visit);
}

template <RecordOf<ImportReport> R, class V>
void visit_fields(R& r, V&& visit) {
  visit("importedFolders", r.imported_folders);
  visit("importedNotes", r.imported_notes);
  visit("importedAttachments", r.imported_attachments);
  visit("warnings", r.warnings);
  visit("idMap", r.id_map);
}

template <RecordOf<NoteSort> R, class V>
void visit_fields(R& r, V&& visit) {
  visit("key", r.key);
  visit("direction", r.direction);
}

template <RecordOf<NoteQuery> R, class V>
void visit_fields(R& r, V&& visit) {
  visit("scope", r.scope);
  visit("search", r.search, FieldRule::MayEndArray);
  visit("searchScope", r.search_scope, FieldRule::MayEndArray);
  visit("sort", r.sort);
}

template <RecordOf<SaveNoteInput> R, class V>
void visit_fields(R& r, V&& visit) {
  visit("noteId", r.note_id);
  visit("expectedRevision", r.expected_revision);
  visit("title", r.title);
  visit("content", r.content);
}

template <RecordOf<ImportOptions> R, class V>
void visit_fields(R& r, V&& visit) {
  visit("idPolicy", r.id_policy, FieldRule::MayEndArray);
}

// Records that have a field list.
template <class R>
concept HasFields = requires(R& r) {
  visit_fields(r, [](auto&&...) {});
};

}  // namespace vx
