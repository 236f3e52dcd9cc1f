/*
 * Turns folders, notes and attachments into field maps, and field maps into digests by which two
 * versions of a record can be compared without keeping either one. A store note first passes
 * through local_note, so notes from this machine and from the cloud go through the same
 * note_fields and equal notes give equal text. The digest covers the whole map, so any change to a
 * member's name, form or presence changes the digest of each record that carries it.
 */
#include "sync_records.h"

#include <algorithm>
#include <cstdio>

#include "siphash.h"

namespace vexalune::sync {

namespace {

// An absent value becomes a JSON null instead of a missing member, so a record has the same
// members whether or not the value is set.
vx::Json optional_json(const std::optional<std::string>& v) {
  return v ? vx::Json(*v) : vx::Json(nullptr);
}

vx::Json optional_json(const std::optional<int64_t>& v) {
  return v ? vx::Json(*v) : vx::Json(nullptr);
}

}  // namespace

std::string record_key(std::string_view type, std::string_view id) {
  std::string key;
  key.reserve(type.size() + 1 + id.size());
  key.append(type).append("/").append(id);
  return key;
}

std::string canonical_text(const vx::Json& value) {
  return vx::dump_compact(value);
}

std::string digest(const FieldMap& fields) {
  std::string bytes = canonical_text(fields);
  // The byte 0xff cannot occur in UTF-8 text. It is part of the hashed input, so without it no
  // digest already stored would match.
  bytes.push_back(static_cast<char>(0xff));
  // Sixteen digits and the terminating NUL.
  char hex[17];
  std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(siphash13(bytes)));
  return std::string(hex, 16);
}

FieldMap folder_fields(const vx::Folder& folder) {
  FieldMap m = vx::Json::object();
  m["id"] = folder.id;
  m["parentId"] = optional_json(folder.parent_id);
  m["name"] = folder.name;
  m["siblingOrder"] = folder.sibling_order;
  m["createdAt"] = folder.created_at;
  m["updatedAt"] = folder.updated_at;
  m["protectedRole"] = optional_json(folder.protected_role);
  return m;
}

FieldMap note_fields(const vx::RemoteNote& note) {
  // The ids are sorted in a copy, so ["b","a"] and ["a","b"] give the same text and the same
  // digest.
  std::vector<std::string> ids = note.attachment_ids;
  std::stable_sort(ids.begin(), ids.end());
  FieldMap m = vx::Json::object();
  m["id"] = note.id;
  m["folderId"] = note.folder_id;
  m["title"] = note.title;
  m["contentJson"] = canonical_text(note.content);
  m["contentVersion"] = note.content_version;
  m["createdAt"] = note.created_at;
  m["updatedAt"] = note.updated_at;
  m["archivedAt"] = optional_json(note.archived_at);
  m["trashedAt"] = optional_json(note.trashed_at);
  m["attachmentIds"] = canonical_text(vx::Json(ids));
  return m;
}

FieldMap attachment_fields(const vx::Attachment& attachment,
                           const std::filesystem::path& asset_path) {
  FieldMap m = vx::Json::object();
  m["id"] = attachment.id;
  m["originalName"] = attachment.original_name;
  m["mediaType"] = attachment.media_type;
  m["byteLength"] = attachment.byte_length;
  m["createdAt"] = attachment.created_at;
  m["checksum"] = optional_json(attachment.checksum);
  // Invalid UTF-8 in the path is replaced when the map is written.
  m["assetPath"] = asset_path.string();
  return m;
}

vx::RemoteNote local_note(const vx::Note& note, std::vector<std::string> attachment_ids) {
  vx::RemoteNote r;
  r.id = note.id;
  r.folder_id = note.folder_id;
  r.title = note.title;
  r.content = note.content;
  r.content_version = note.content_version;
  r.created_at = note.created_at;
  r.updated_at = note.updated_at;
  r.archived_at = note.archived_at;
  r.trashed_at = note.trashed_at;
  r.attachment_ids = std::move(attachment_ids);
  return r;
}

}  // namespace vexalune::sync
