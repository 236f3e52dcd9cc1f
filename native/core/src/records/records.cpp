#include "vx/records.h"

namespace vx {

namespace {

template <class T>
ReadResult<T> read_as(const Json& v) {
  T out{};
  if (reader::Error e = read_value(v, out)) return ReadResult<T>::failure(std::move(*e));
  return out;
}

constexpr std::string_view kScopeKinds =
    "expected one of `all`, `inbox`, `archive`, `trash`, `folder`";

reader::Error scope_kind(const Json& v, NoteScopeKind& out) {
  if (!v.is_string()) return reader::invalid_type(v, "variant identifier");
  const std::string& kind = v.get_ref<const std::string&>();
  if (kind == "all") {
    out = NoteScopeKind::All;
  } else if (kind == "inbox") {
    out = NoteScopeKind::Inbox;
  } else if (kind == "archive") {
    out = NoteScopeKind::Archive;
  } else if (kind == "trash") {
    out = NoteScopeKind::Trash;
  } else if (kind == "folder") {
    out = NoteScopeKind::Folder;
  } else {
    return "unknown variant `" + kind + "`, " + std::string(kScopeKinds);
  }
  return std::nullopt;
}

}  // namespace

Json empty_document() {
  return Json{{"type", "doc"}, {"content", Json::array({Json{{"type", "paragraph"}}})}};
}

using reader::field;
using reader::read_record;
using reader::trailing_field;

reader::Error read_value(const Json& v, Folder& out) {
  return read_record(
      v, "Folder",
      {field("id", out.id), field("parentId", out.parent_id), field("name", out.name),
       field("siblingOrder", out.sibling_order), field("createdAt", out.created_at),
       field("updatedAt", out.updated_at), field("protectedRole", out.protected_role)});
}

reader::Error read_value(const Json& v, Note& out) {
  return read_record(
      v, "Note",
      {field("id", out.id), field("folderId", out.folder_id), field("title", out.title),
       field("content", out.content), field("contentVersion", out.content_version),
       field("plainText", out.plain_text), field("createdAt", out.created_at),
       field("updatedAt", out.updated_at), field("revision", out.revision),
       field("archivedAt", out.archived_at), field("trashedAt", out.trashed_at)});
}

reader::Error read_value(const Json& v, NoteAttachmentLink& out) {
  return read_record(v, "NoteAttachmentLink",
                     {field("noteId", out.note_id), field("attachmentId", out.attachment_id)});
}

reader::Error read_value(const Json& v, NoteScope& out) {
  NoteScope scope;
  if (v.is_object()) {
    auto kind = v.find("kind");
    if (kind == v.end()) return "missing field `kind`";
    if (reader::Error e = scope_kind(*kind, scope.kind)) return e;
    if (scope.kind == NoteScopeKind::Folder) {
      auto id = v.find("folderId");
      if (id == v.end()) return "missing field `folderId`";
      if (reader::Error e = reader::read_value(*id, scope.folder_id)) return e;
    }
  } else if (v.is_array()) {
    if (v.empty()) return "missing field `kind`";
    if (reader::Error e = scope_kind(v[0], scope.kind)) return e;
    if (scope.kind == NoteScopeKind::Folder) {
      if (v.size() < 2) {
        return "invalid length 0, expected struct variant NoteScope::Folder with 1 element";
      }
      if (reader::Error e = reader::read_value(v[1], scope.folder_id)) return e;
      if (v.size() > 2) {
        return "invalid length " + std::to_string(v.size()) + ", expected fewer elements in array";
      }
    }
  } else {
    return reader::invalid_type(v, "internally tagged enum NoteScope");
  }
  out = std::move(scope);
  return std::nullopt;
}

reader::Error read_value(const Json& v, NoteSort& out) {
  return read_record(v, "NoteSort", {field("key", out.key), field("direction", out.direction)});
}

reader::Error read_value(const Json& v, NoteQuery& out) {
  return read_record(v, "NoteQuery",
                     {field("scope", out.scope), trailing_field("search", out.search),
                      trailing_field("searchScope", out.search_scope), field("sort", out.sort)});
}

reader::Error read_value(const Json& v, SaveNoteInput& out) {
  return read_record(
      v, "SaveNoteInput",
      {field("noteId", out.note_id), field("expectedRevision", out.expected_revision),
       field("title", out.title), field("content", out.content)});
}

reader::Error read_value(const Json& v, AppInfo& out) {
  return read_record(v, "AppInfo", {field("name", out.name), field("version", out.version)});
}

reader::Error read_value(const Json& v, PortableAttachment& out) {
  return read_record(v, "PortableAttachment",
                     {field("id", out.id), field("originalName", out.original_name),
                      field("mediaType", out.media_type), field("byteLength", out.byte_length),
                      field("createdAt", out.created_at), field("checksum", out.checksum),
                      field("dataBase64", out.data_base64)});
}

reader::Error read_value(const Json& v, PortableLibrary& out) {
  return read_record(
      v, "PortableLibrary",
      {field("schemaVersion", out.schema_version), field("contentVersion", out.content_version),
       field("exportedAt", out.exported_at), field("app", out.app), field("folders", out.folders),
       field("notes", out.notes), field("attachments", out.attachments),
       field("noteAttachments", out.note_attachments)});
}

reader::Error read_value(const Json& v, ImportOptions& out) {
  return read_record(v, "ImportOptions", {trailing_field("idPolicy", out.id_policy)});
}

ReadResult<Folder> read_folder(const Json& v) {
  return read_as<Folder>(v);
}
ReadResult<Note> read_note(const Json& v) {
  return read_as<Note>(v);
}
ReadResult<NoteAttachmentLink> read_note_attachment_link(const Json& v) {
  return read_as<NoteAttachmentLink>(v);
}
ReadResult<NoteScope> read_note_scope(const Json& v) {
  return read_as<NoteScope>(v);
}
ReadResult<NoteSort> read_note_sort(const Json& v) {
  return read_as<NoteSort>(v);
}
ReadResult<NoteQuery> read_note_query(const Json& v) {
  return read_as<NoteQuery>(v);
}
ReadResult<SaveNoteInput> read_save_note_input(const Json& v) {
  return read_as<SaveNoteInput>(v);
}
ReadResult<AppInfo> read_app_info(const Json& v) {
  return read_as<AppInfo>(v);
}
ReadResult<PortableAttachment> read_portable_attachment(const Json& v) {
  return read_as<PortableAttachment>(v);
}
ReadResult<PortableLibrary> read_portable_library(const Json& v) {
  return read_as<PortableLibrary>(v);
}
ReadResult<ImportOptions> read_import_options(const Json& v) {
  return read_as<ImportOptions>(v);
}

}  // namespace vx
