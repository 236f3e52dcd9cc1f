#pragma once

// Each record's fields, written once: its JSON keys and members in field
// order. The readers, the text writers and the JSON trees all walk these
// lists, so that a key or a field is named in one place.
//
// visit_fields(record, visit) calls visit(key, member) for every field in
// order, or visit(key, member, rule) where the field departs from the plain
// rule. The record may be const (writers) or not (readers). Each list is
// given as keys and members in turn.

#include <concepts>
#include <cstdint>
#include <span>
#include <string_view>
#include <type_traits>
#include <utility>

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

// A field whose rule is not the plain one, in a list given to visit_each.
template <class M>
struct Ruled {
  M& member;
  FieldRule rule;
};

template <class M>
Ruled<M> omitted_when_none(M& member) {
  return {member, FieldRule::OmitWhenNone};
}

template <class M>
Ruled<M> may_end_array(M& member) {
  return {member, FieldRule::MayEndArray};
}

template <class T>
inline constexpr bool kIsRuled = false;
template <class M>
inline constexpr bool kIsRuled<Ruled<M>> = true;

// Calls visit(key, member) or visit(key, member, rule) for each key and
// member in the list, in order.
template <class V>
void visit_each(V&) {}

template <class V, class M, class... Rest>
void visit_each(V& visit, std::string_view key, M&& member, Rest&&... rest) {
  if constexpr (kIsRuled<std::remove_cvref_t<M>>) {
    visit(key, member.member, member.rule);
  } else {
    visit(key, member);
  }
  visit_each(visit, std::forward<Rest>(rest)...);
}

// A note's document, or the stored text of a notes row.
template <NoteLike R>
decltype(auto) note_content(R& r) {
  if constexpr (requires { r.content_json; }) {
    return JsonText{r.content_json};
  } else {
    return (r.content);
  }
}

template <RecordOf<Folder> R, class V>
void visit_fields(R& r, V&& visit) {
  visit_each(visit, "id", r.id, "parentId", r.parent_id, "name", r.name, "siblingOrder",
             r.sibling_order, "createdAt", r.created_at, "updatedAt", r.updated_at, "protectedRole",
             r.protected_role);
}

template <NoteLike R, class V>
void visit_fields(R& r, V&& visit) {
  visit_each(visit, "id", r.id, "folderId", r.folder_id, "title", r.title, "content",
             note_content(r), "contentVersion", r.content_version, "plainText", r.plain_text,
             "createdAt", r.created_at, "updatedAt", r.updated_at, "revision", r.revision,
             "archivedAt", r.archived_at, "trashedAt", r.trashed_at);
}

template <RecordOf<NoteSummary> R, class V>
void visit_fields(R& r, V&& visit) {
  visit_each(visit, "id", r.id, "folderId", r.folder_id, "title", r.title, "preview", r.preview,
             "updatedAt", r.updated_at, "createdAt", r.created_at, "revision", r.revision,
             "archivedAt", r.archived_at, "trashedAt", r.trashed_at);
}

// The fields an attachment shares with its portable form.
template <class R, class V>
void visit_attachment_head(R& r, V&& visit) {
  visit_each(visit, "id", r.id, "originalName", r.original_name, "mediaType", r.media_type,
             "byteLength", r.byte_length, "createdAt", r.created_at, "checksum",
             omitted_when_none(r.checksum));
}

template <RecordOf<Attachment> R, class V>
void visit_fields(R& r, V&& visit) {
  visit_attachment_head(r, visit);
  visit_each(visit, "ownedRelativePath", omitted_when_none(r.owned_relative_path));
}

// A portable attachment with `data` as its dataBase64 field.
template <class R, class D, class V>
void visit_portable_attachment(R& r, D& data, V&& visit) {
  visit_attachment_head(r, visit);
  visit_each(visit, "dataBase64", data);
}

template <RecordOf<PortableAttachment> R, class V>
void visit_fields(R& r, V&& visit) {
  visit_portable_attachment(r, r.data_base64, visit);
}

template <RecordOf<NoteAttachmentLink> R, class V>
void visit_fields(R& r, V&& visit) {
  visit_each(visit, "noteId", r.note_id, "attachmentId", r.attachment_id);
}

template <RecordOf<SaveReceipt> R, class V>
void visit_fields(R& r, V&& visit) {
  visit_each(visit, "noteId", r.note_id, "revision", r.revision, "updatedAt", r.updated_at);
}

template <RecordOf<LibraryCounts> R, class V>
void visit_fields(R& r, V&& visit) {
  visit_each(visit, "all", r.all, "inbox", r.inbox, "archive", r.archive, "trash", r.trash,
             "byFolder", r.by_folder);
}

// The four record lists a snapshot and a portable library share.
template <class R, class V>
void visit_library_lists(R& r, V&& visit) {
  visit_each(visit, "folders", r.folders, "notes", r.notes, "attachments", r.attachments,
             "noteAttachments", r.note_attachments);
}

template <RecordOf<LibrarySnapshot> R, class V>
void visit_fields(R& r, V&& visit) {
  visit_library_lists(r, visit);
}

template <RecordOf<AppInfo> R, class V>
void visit_fields(R& r, V&& visit) {
  visit_each(visit, "name", r.name, "version", r.version);
}

template <RecordOf<PortableLibrary> R, class V>
void visit_fields(R& r, V&& visit) {
  visit_each(visit, "schemaVersion", r.schema_version, "contentVersion", r.content_version,
             "exportedAt", r.exported_at, "app", r.app);
  visit_library_lists(r, visit);
}

template <RecordOf<ImportReport> R, class V>
void visit_fields(R& r, V&& visit) {
  visit_each(visit, "importedFolders", r.imported_folders, "importedNotes", r.imported_notes,
             "importedAttachments", r.imported_attachments, "warnings", r.warnings, "idMap",
             r.id_map);
}

template <RecordOf<NoteSort> R, class V>
void visit_fields(R& r, V&& visit) {
  visit_each(visit, "key", r.key, "direction", r.direction);
}

template <RecordOf<NoteQuery> R, class V>
void visit_fields(R& r, V&& visit) {
  visit_each(visit, "scope", r.scope, "search", may_end_array(r.search), "searchScope",
             may_end_array(r.search_scope), "sort", r.sort);
}

template <RecordOf<SaveNoteInput> R, class V>
void visit_fields(R& r, V&& visit) {
  visit_each(visit, "noteId", r.note_id, "expectedRevision", r.expected_revision, "title", r.title,
             "content", r.content);
}

template <RecordOf<ImportOptions> R, class V>
void visit_fields(R& r, V&& visit) {
  visit_each(visit, "idPolicy", may_end_array(r.id_policy));
}

// Records that have a field list.
template <class R>
concept HasFields = requires(R& r) {
  visit_fields(r, [](auto&&...) {});
};

}  // namespace vx
