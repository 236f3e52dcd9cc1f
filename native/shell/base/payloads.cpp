#include "payloads.h"

#include "vx/record_reader.h"

namespace vexalune::shell {

namespace {

using vx::member_text;
using vx::reader::field;

void check(vx::reader::Error error) {
  if (error) throw ArgumentError(*error);
}

}  // namespace

CreateFolderPayload read_create_folder_payload(const vx::Json& v) {
  CreateFolderPayload p;
  check(vx::reader::read_record(v, "CreateFolderPayload",
                                {field("name", p.name), field("parentId", p.parent_id)}));
  return p;
}

RenameFolderPayload read_rename_folder_payload(const vx::Json& v) {
  RenameFolderPayload p;
  check(vx::reader::read_record(v, "RenameFolderPayload",
                                {field("id", p.id), field("name", p.name)}));
  return p;
}

MoveFolderPayload read_move_folder_payload(const vx::Json& v) {
  MoveFolderPayload p;
  check(vx::reader::read_record(
      v, "MoveFolderPayload",
      {field("folderId", p.folder_id), field("parentId", p.parent_id), field("index", p.index)}));
  return p;
}

ReorderFolderPayload read_reorder_folder_payload(const vx::Json& v) {
  ReorderFolderPayload p;
  check(vx::reader::read_record(v, "ReorderFolderPayload",
                                {field("folderId", p.folder_id), field("index", p.index)}));
  return p;
}

IdPayload read_id_payload(const vx::Json& v) {
  IdPayload p;
  check(vx::reader::read_record(v, "IdPayload", {field("id", p.id)}));
  return p;
}

QueryPayload read_query_payload(const vx::Json& v) {
  QueryPayload p;
  check(vx::reader::read_record(v, "QueryPayload", {field("query", p.query)}));
  return p;
}

CreateNotePayload read_create_note_payload(const vx::Json& v) {
  CreateNotePayload p;
  check(vx::reader::read_record(
      v, "CreateNotePayload",
      {field("folderId", p.folder_id), field("title", p.title), field("content", p.content)}));
  return p;
}

MoveNotePayload read_move_note_payload(const vx::Json& v) {
  MoveNotePayload p;
  check(vx::reader::read_record(v, "MoveNotePayload",
                                {field("noteId", p.note_id), field("folderId", p.folder_id)}));
  return p;
}

ArchivePayload read_archive_payload(const vx::Json& v) {
  ArchivePayload p;
  check(vx::reader::read_record(v, "ArchivePayload",
                                {field("noteId", p.note_id), field("archived", p.archived)}));
  return p;
}

TrashPayload read_trash_payload(const vx::Json& v) {
  TrashPayload p;
  check(vx::reader::read_record(v, "TrashPayload",
                                {field("noteId", p.note_id), field("trashed", p.trashed)}));
  return p;
}

AddAttachmentPayload read_add_attachment_payload(const vx::Json& v) {
  AddAttachmentPayload p;
  check(vx::reader::read_record(
      v, "AddAttachmentPayload",
      {field("originalName", p.original_name), field("mediaType", p.media_type),
       field("bytesBase64", p.bytes_base64), field("id", p.id)}));
  return p;
}

LinkAttachmentPayload read_link_attachment_payload(const vx::Json& v) {
  LinkAttachmentPayload p;
  check(vx::reader::read_record(
      v, "LinkAttachmentPayload",
      {field("noteId", p.note_id), field("attachmentId", p.attachment_id)}));
  return p;
}

PrefsPayload read_prefs_payload(const vx::Json& v) {
  PrefsPayload p;
  check(vx::reader::read_record(v, "PrefsPayload", {field("prefs", p.prefs)}));
  return p;
}

ImportPayload read_import_payload(const vx::Json& v) {
  ImportPayload p;
  check(vx::reader::read_record(v, "ImportPayload",
                                {field("library", p.library), field("options", p.options)}));
  return p;
}

std::optional<ImportPayloadText> locate_import_payload(std::string_view message,
                                                       const vx::Json& payload) {
  if (!payload.is_object()) return std::nullopt;
  std::optional<std::string_view> args = member_text(message, "args");
  std::optional<std::string_view> inner = args ? member_text(*args, "payload") : std::nullopt;
  std::optional<std::string_view> library = inner ? member_text(*inner, "library") : std::nullopt;
  if (!library) return std::nullopt;
  ImportPayloadText p{*library, std::nullopt};
  // Every field but the library, read as read_import_payload reads them.
  vx::reader::Field any_library{"library", true, false,
                                [](const vx::Json&) -> vx::reader::Error { return std::nullopt; }};
  if (vx::reader::read_record(payload, "ImportPayload",
                              {any_library, field("options", p.options)})) {
    return std::nullopt;
  }
  return p;
}

SaveTextPayload read_save_text_payload(const vx::Json& v) {
  SaveTextPayload p;
  check(vx::reader::read_record(
      v, "SaveTextPayload", {field("defaultName", p.default_name), field("contents", p.contents)}));
  return p;
}

ReadDroppedPathsPayload read_dropped_paths_payload(const vx::Json& v) {
  ReadDroppedPathsPayload p;
  check(vx::reader::read_record(v, "ReadDroppedPathsPayload", {field("paths", p.paths)}));
  return p;
}

OpenNoteWindowPayload read_open_note_window_payload(const vx::Json& v) {
  OpenNoteWindowPayload p;
  check(vx::reader::read_record(v, "OpenNoteWindowPayload", {field("noteId", p.note_id)}));
  return p;
}

vx::SaveNoteInput read_save_note_payload(const vx::Json& v) {
  vx::SaveNoteInput input;
  check(vx::read_value(v, input));
  return input;
}

}  // namespace vexalune::shell
