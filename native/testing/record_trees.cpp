#include "record_trees.h"

namespace vx {

namespace {

OrderedJson opt(const std::optional<std::string>& v) {
  return v ? OrderedJson(*v) : OrderedJson(nullptr);
}

OrderedJson opt(const std::optional<int64_t>& v) {
  return v ? OrderedJson(*v) : OrderedJson(nullptr);
}

// A parsed document keeps its sorted key order when copied into a record.
OrderedJson document(const Json& v) {
  return OrderedJson(v);
}

// The fields an attachment shares with its portable form.
template <class A>
OrderedJson attachment_head(const A& v) {
  OrderedJson j = OrderedJson::object();
  j["id"] = v.id;
  j["originalName"] = v.original_name;
  j["mediaType"] = v.media_type;
  j["byteLength"] = v.byte_length;
  j["createdAt"] = v.created_at;
  if (v.checksum) j["checksum"] = *v.checksum;
  return j;
}

// The four record lists a snapshot and a portable library share, added to `j`.
template <class L>
void add_library_lists(OrderedJson& j, const L& v) {
  j["folders"] = to_json(v.folders);
  j["notes"] = to_json(v.notes);
  j["attachments"] = to_json(v.attachments);
  j["noteAttachments"] = to_json(v.note_attachments);
}

}  // namespace

OrderedJson to_json(const Folder& v) {
  OrderedJson j = OrderedJson::object();
  j["id"] = v.id;
  j["parentId"] = opt(v.parent_id);
  j["name"] = v.name;
  j["siblingOrder"] = v.sibling_order;
  j["createdAt"] = v.created_at;
  j["updatedAt"] = v.updated_at;
  j["protectedRole"] = opt(v.protected_role);
  return j;
}

OrderedJson to_json(const Note& v) {
  OrderedJson j = OrderedJson::object();
  j["id"] = v.id;
  j["folderId"] = v.folder_id;
  j["title"] = v.title;
  j["content"] = document(v.content);
  j["contentVersion"] = v.content_version;
  j["plainText"] = v.plain_text;
  j["createdAt"] = v.created_at;
  j["updatedAt"] = v.updated_at;
  j["revision"] = v.revision;
  j["archivedAt"] = opt(v.archived_at);
  j["trashedAt"] = opt(v.trashed_at);
  return j;
}

OrderedJson to_json(const NoteSummary& v) {
  OrderedJson j = OrderedJson::object();
  j["id"] = v.id;
  j["folderId"] = v.folder_id;
  j["title"] = v.title;
  j["preview"] = v.preview;
  j["updatedAt"] = v.updated_at;
  j["createdAt"] = v.created_at;
  j["revision"] = v.revision;
  j["archivedAt"] = opt(v.archived_at);
  j["trashedAt"] = opt(v.trashed_at);
  return j;
}

OrderedJson to_json(const Attachment& v) {
  OrderedJson j = attachment_head(v);
  if (v.owned_relative_path) j["ownedRelativePath"] = *v.owned_relative_path;
  return j;
}

OrderedJson to_json(const NoteAttachmentLink& v) {
  OrderedJson j = OrderedJson::object();
  j["noteId"] = v.note_id;
  j["attachmentId"] = v.attachment_id;
  return j;
}

OrderedJson to_json(const SaveReceipt& v) {
  OrderedJson j = OrderedJson::object();
  j["noteId"] = v.note_id;
  j["revision"] = v.revision;
  j["updatedAt"] = v.updated_at;
  return j;
}

OrderedJson to_json(const LibraryCounts& v) {
  OrderedJson j = OrderedJson::object();
  j["all"] = v.all;
  j["inbox"] = v.inbox;
  j["archive"] = v.archive;
  j["trash"] = v.trash;
  OrderedJson by_folder = OrderedJson::object();
  for (const auto& [id, n] : v.by_folder) by_folder[id] = n;
  j["byFolder"] = std::move(by_folder);
  return j;
}

OrderedJson to_json(const LibrarySnapshot& v) {
  OrderedJson j = OrderedJson::object();
  add_library_lists(j, v);
  return j;
}

OrderedJson to_json(const AppInfo& v) {
  OrderedJson j = OrderedJson::object();
  j["name"] = v.name;
  j["version"] = v.version;
  return j;
}

OrderedJson to_json(const PortableAttachment& v) {
  OrderedJson j = attachment_head(v);
  j["dataBase64"] = v.data_base64;
  return j;
}

OrderedJson to_json(const PortableLibrary& v) {
  OrderedJson j = OrderedJson::object();
  j["schemaVersion"] = v.schema_version;
  j["contentVersion"] = v.content_version;
  j["exportedAt"] = v.exported_at;
  j["app"] = to_json(v.app);
  add_library_lists(j, v);
  return j;
}

OrderedJson to_json(const ImportReport& v) {
  OrderedJson j = OrderedJson::object();
  j["importedFolders"] = v.imported_folders;
  j["importedNotes"] = v.imported_notes;
  j["importedAttachments"] = v.imported_attachments;
  j["warnings"] = v.warnings;
  OrderedJson id_map = OrderedJson::object();
  for (const auto& [from, to] : v.id_map) id_map[from] = to;
  j["idMap"] = std::move(id_map);
  return j;
}

}  // namespace vx
