#include <map>
#include <string>
#include <string_view>

#include "db/store_internal.h"
#include "json/json_text.h"
#include "vx/base64.h"
#include "vx/records.h"

namespace vx {

namespace {

void key(std::string& out, std::string_view text) {
  out.append(text);
}

template <class T>
void append_list(std::string& out, const std::vector<T>& items) {
  out += '[';
  bool first = true;
  for (const T& item : items) {
    if (!first) out += ',';
    first = false;
    append_json_text(out, item);
  }
  out += ']';
}

void append_value(std::string& out, int64_t v) {
  append_json_int(out, v);
}
void append_value(std::string& out, std::string_view v) {
  append_json_string(out, v);
}

// A map as a JSON object, in the map's key order.
template <class V>
void append_map(std::string& out, const std::map<std::string, V>& entries) {
  out += '{';
  bool first = true;
  for (const auto& [name, value] : entries) {
    if (!first) out += ',';
    first = false;
    append_json_string(out, name);
    out += ':';
    append_value(out, value);
  }
  out += '}';
}

// A note in its record's field order, from a Note or a notes row in place;
// `content` writes the document.
template <class N, class F>
void append_note(std::string& out, const N& v, F&& content) {
  key(out, "{\"id\":");
  append_json_string(out, v.id);
  key(out, ",\"folderId\":");
  append_json_string(out, v.folder_id);
  key(out, ",\"title\":");
  append_json_string(out, v.title);
  key(out, ",\"content\":");
  content();
  key(out, ",\"contentVersion\":");
  append_json_int(out, v.content_version);
  key(out, ",\"plainText\":");
  append_json_string(out, v.plain_text);
  key(out, ",\"createdAt\":");
  append_json_int(out, v.created_at);
  key(out, ",\"updatedAt\":");
  append_json_int(out, v.updated_at);
  key(out, ",\"revision\":");
  append_json_int(out, v.revision);
  key(out, ",\"archivedAt\":");
  append_json_optional(out, v.archived_at);
  key(out, ",\"trashedAt\":");
  append_json_optional(out, v.trashed_at);
  out += '}';
}

// The fields an attachment shares with its portable form, from the opening
// brace on; the caller writes the rest and the closing brace.
template <class A>
void append_attachment_head(std::string& out, const A& v) {
  key(out, "{\"id\":");
  append_json_string(out, v.id);
  key(out, ",\"originalName\":");
  append_json_string(out, v.original_name);
  key(out, ",\"mediaType\":");
  append_json_string(out, v.media_type);
  key(out, ",\"byteLength\":");
  append_json_int(out, v.byte_length);
  key(out, ",\"createdAt\":");
  append_json_int(out, v.created_at);
  if (v.checksum) {
    key(out, ",\"checksum\":");
    append_json_string(out, *v.checksum);
  }
}

// An attachment of the portable library in its record's field order; `data`
// writes the dataBase64 string.
template <class F>
void append_portable_attachment(std::string& out, const PortableAttachment& v, F&& data) {
  append_attachment_head(out, v);
  key(out, ",\"dataBase64\":");
  data();
  out += '}';
}

// The four record lists a snapshot and a portable library share, each after
// a comma but the first.
template <class L>
void append_library_lists(std::string& out, const L& v) {
  key(out, "\"folders\":");
  append_list(out, v.folders);
  key(out, ",\"notes\":");
  append_list(out, v.notes);
  key(out, ",\"attachments\":");
  append_list(out, v.attachments);
  key(out, ",\"noteAttachments\":");
  append_list(out, v.note_attachments);
}

// A close guess of the text's size, so that a long list is written without
// the copies of a growing buffer.
std::size_t estimate(const NoteSummary& v) {
  return 160 + v.id.size() + v.folder_id.size() + v.title.size() + v.preview.size();
}
std::size_t estimate(const Folder& v) {
  return 140 + v.id.size() + v.name.size() + (v.parent_id ? v.parent_id->size() : 0);
}
std::size_t estimate(const Note& v) {
  return 220 + v.id.size() + v.folder_id.size() + v.title.size() + 2 * v.plain_text.size();
}
template <class T>
std::size_t estimate(const T&) {
  return 96;
}

template <class T>
std::string list_text(const std::vector<T>& items) {
  std::size_t size = 2;
  for (const T& item : items) size += estimate(item);
  std::string out;
  out.reserve(size);
  append_list(out, items);
  return out;
}

template <class T>
std::string record_text(const T& v) {
  std::string out;
  out.reserve(estimate(v));
  append_json_text(out, v);
  return out;
}

}  // namespace

void append_json_text(std::string& out, const Folder& v) {
  key(out, "{\"id\":");
  append_json_string(out, v.id);
  key(out, ",\"parentId\":");
  append_json_optional(out, v.parent_id);
  key(out, ",\"name\":");
  append_json_string(out, v.name);
  key(out, ",\"siblingOrder\":");
  append_json_int(out, v.sibling_order);
  key(out, ",\"createdAt\":");
  append_json_int(out, v.created_at);
  key(out, ",\"updatedAt\":");
  append_json_int(out, v.updated_at);
  key(out, ",\"protectedRole\":");
  append_json_optional(out, v.protected_role);
  out += '}';
}

void append_json_text(std::string& out, const Note& v) {
  append_note(out, v, [&] { append_json_value(out, v.content); });
}

void append_json_text(std::string& out, const NoteRowView& v) {
  // Stored content is already compact JSON with sorted keys.
  append_note(out, v, [&] { out += v.content_json; });
}

void append_json_text(std::string& out, const NoteSummary& v) {
  key(out, "{\"id\":");
  append_json_string(out, v.id);
  key(out, ",\"folderId\":");
  append_json_string(out, v.folder_id);
  key(out, ",\"title\":");
  append_json_string(out, v.title);
  key(out, ",\"preview\":");
  append_json_string(out, v.preview);
  key(out, ",\"updatedAt\":");
  append_json_int(out, v.updated_at);
  key(out, ",\"createdAt\":");
  append_json_int(out, v.created_at);
  key(out, ",\"revision\":");
  append_json_int(out, v.revision);
  key(out, ",\"archivedAt\":");
  append_json_optional(out, v.archived_at);
  key(out, ",\"trashedAt\":");
  append_json_optional(out, v.trashed_at);
  out += '}';
}

void append_json_text(std::string& out, const Attachment& v) {
  append_attachment_head(out, v);
  if (v.owned_relative_path) {
    key(out, ",\"ownedRelativePath\":");
    append_json_string(out, *v.owned_relative_path);
  }
  out += '}';
}

void append_json_text(std::string& out, const NoteAttachmentLink& v) {
  key(out, "{\"noteId\":");
  append_json_string(out, v.note_id);
  key(out, ",\"attachmentId\":");
  append_json_string(out, v.attachment_id);
  out += '}';
}

void append_json_text(std::string& out, const SaveReceipt& v) {
  key(out, "{\"noteId\":");
  append_json_string(out, v.note_id);
  key(out, ",\"revision\":");
  append_json_int(out, v.revision);
  key(out, ",\"updatedAt\":");
  append_json_int(out, v.updated_at);
  out += '}';
}

void append_json_text(std::string& out, const LibraryCounts& v) {
  key(out, "{\"all\":");
  append_json_int(out, v.all);
  key(out, ",\"inbox\":");
  append_json_int(out, v.inbox);
  key(out, ",\"archive\":");
  append_json_int(out, v.archive);
  key(out, ",\"trash\":");
  append_json_int(out, v.trash);
  key(out, ",\"byFolder\":");
  append_map(out, v.by_folder);
  out += '}';
}

void append_json_text(std::string& out, const LibrarySnapshot& v) {
  out += '{';
  append_library_lists(out, v);
  out += '}';
}

void append_json_text(std::string& out, const AppInfo& v) {
  key(out, "{\"name\":");
  append_json_string(out, v.name);
  key(out, ",\"version\":");
  append_json_string(out, v.version);
  out += '}';
}

void append_json_text(std::string& out, const PortableAttachment& v) {
  append_portable_attachment(out, v, [&] { append_json_string(out, v.data_base64); });
}

void append_json_text(std::string& out, const PortableAttachment& v,
                      std::span<const uint8_t> data) {
  // Base64 needs no escaping.
  append_portable_attachment(out, v, [&] {
    out += '"';
    base64_encode_append(data, out);
    out += '"';
  });
}

void append_json_text(std::string& out, const PortableLibrary& v) {
  key(out, "{\"schemaVersion\":");
  append_json_int(out, v.schema_version);
  key(out, ",\"contentVersion\":");
  append_json_int(out, v.content_version);
  key(out, ",\"exportedAt\":");
  append_json_int(out, v.exported_at);
  key(out, ",\"app\":");
  append_json_text(out, v.app);
  out += ',';
  append_library_lists(out, v);
  out += '}';
}

void append_json_text(std::string& out, const ImportReport& v) {
  key(out, "{\"importedFolders\":");
  append_json_int(out, v.imported_folders);
  key(out, ",\"importedNotes\":");
  append_json_int(out, v.imported_notes);
  key(out, ",\"importedAttachments\":");
  append_json_int(out, v.imported_attachments);
  key(out, ",\"warnings\":[");
  bool first = true;
  for (const std::string& w : v.warnings) {
    if (!first) out += ',';
    first = false;
    append_json_string(out, w);
  }
  key(out, "],\"idMap\":");
  append_map(out, v.id_map);
  out += '}';
}

std::string to_json_text(const Folder& v) {
  return record_text(v);
}
std::string to_json_text(const Note& v) {
  return record_text(v);
}
std::string to_json_text(const NoteSummary& v) {
  return record_text(v);
}
std::string to_json_text(const Attachment& v) {
  return record_text(v);
}
std::string to_json_text(const NoteAttachmentLink& v) {
  return record_text(v);
}
std::string to_json_text(const SaveReceipt& v) {
  return record_text(v);
}
std::string to_json_text(const LibraryCounts& v) {
  return record_text(v);
}
std::string to_json_text(const LibrarySnapshot& v) {
  std::size_t size = 64 + v.attachments.size() * 160 + v.note_attachments.size() * 96;
  for (const Folder& f : v.folders) size += estimate(f);
  for (const Note& n : v.notes) size += estimate(n);
  std::string out;
  out.reserve(size);
  append_json_text(out, v);
  return out;
}
std::string to_json_text(const AppInfo& v) {
  return record_text(v);
}
std::string to_json_text(const PortableAttachment& v) {
  std::string out;
  out.reserve(160 + v.data_base64.size());
  append_json_text(out, v);
  return out;
}
std::string to_json_text(const PortableLibrary& v) {
  std::string out;
  append_json_text(out, v);
  return out;
}
std::string to_json_text(const ImportReport& v) {
  return record_text(v);
}

std::string to_json_text(const std::vector<Folder>& items) {
  return list_text(items);
}
std::string to_json_text(const std::vector<Note>& items) {
  return list_text(items);
}
std::string to_json_text(const std::vector<NoteSummary>& items) {
  return list_text(items);
}
std::string to_json_text(const std::vector<Attachment>& items) {
  return list_text(items);
}
std::string to_json_text(const std::vector<NoteAttachmentLink>& items) {
  return list_text(items);
}

}  // namespace vx
