#pragma once

// The library's records, their JSON text writers (compact objects, keys in
// field order) and their readers (object or array form, see record_reader.h).

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "vx/json.h"
#include "vx/record_reader.h"

namespace vx {

// Version of the document format written with every local note write.
inline constexpr int64_t CONTENT_VERSION = 1;

struct Folder {
  std::string id;
  std::optional<std::string> parent_id;
  std::string name;
  int64_t sibling_order = 0;
  int64_t created_at = 0;
  int64_t updated_at = 0;
  std::optional<std::string> protected_role;
  bool operator==(const Folder&) const = default;
};

struct Note {
  std::string id;
  std::string folder_id;
  std::string title;
  Json content;
  int64_t content_version = CONTENT_VERSION;
  std::string plain_text;
  int64_t created_at = 0;
  int64_t updated_at = 0;
  int64_t revision = 1;
  std::optional<int64_t> archived_at;
  std::optional<int64_t> trashed_at;
  bool operator==(const Note&) const = default;
};

struct NoteSummary {
  std::string id;
  std::string folder_id;
  std::string title;
  std::string preview;
  int64_t updated_at = 0;
  int64_t created_at = 0;
  int64_t revision = 0;
  std::optional<int64_t> archived_at;
  std::optional<int64_t> trashed_at;
  bool operator==(const NoteSummary&) const = default;
};

struct Attachment {
  std::string id;
  std::string original_name;
  std::string media_type;
  int64_t byte_length = 0;
  int64_t created_at = 0;
  std::optional<std::string> checksum;
  std::optional<std::string> owned_relative_path;
  bool operator==(const Attachment&) const = default;
};

struct NoteAttachmentLink {
  std::string note_id;
  std::string attachment_id;
  bool operator==(const NoteAttachmentLink&) const = default;
};

enum class NoteScopeKind { All, Inbox, Archive, Trash, Folder };

struct NoteScope {
  NoteScopeKind kind = NoteScopeKind::All;
  std::string folder_id;  // only for NoteScopeKind::Folder

  static NoteScope all() { return {NoteScopeKind::All, {}}; }
  static NoteScope inbox() { return {NoteScopeKind::Inbox, {}}; }
  static NoteScope archive() { return {NoteScopeKind::Archive, {}}; }
  static NoteScope trash() { return {NoteScopeKind::Trash, {}}; }
  static NoteScope folder(std::string id) { return {NoteScopeKind::Folder, std::move(id)}; }
  bool operator==(const NoteScope&) const = default;
};

struct NoteSort {
  std::string key;        // "updatedAt" or "title"; other texts sort by update time
  std::string direction;  // exactly "asc" is ascending; anything else descending
  bool operator==(const NoteSort&) const = default;
};

struct NoteQuery {
  NoteScope scope;
  std::optional<std::string> search;
  std::optional<std::string> search_scope;  // "current" or "all"
  NoteSort sort;
  bool operator==(const NoteQuery&) const = default;
};

struct SaveNoteInput {
  std::string note_id;
  int64_t expected_revision = 0;
  std::string title;
  Json content;
  bool operator==(const SaveNoteInput&) const = default;
};

struct SaveReceipt {
  std::string note_id;
  int64_t revision = 0;
  int64_t updated_at = 0;
  bool operator==(const SaveReceipt&) const = default;
};

struct LibraryCounts {
  int64_t all = 0;
  int64_t inbox = 0;
  int64_t archive = 0;
  int64_t trash = 0;
  std::map<std::string, int64_t> by_folder;
  bool operator==(const LibraryCounts&) const = default;
};

struct LibrarySnapshot {
  std::vector<Folder> folders;
  std::vector<Note> notes;
  std::vector<Attachment> attachments;
  std::vector<NoteAttachmentLink> note_attachments;
  bool operator==(const LibrarySnapshot&) const = default;
};

struct AppInfo {
  std::string name;
  std::string version;
  bool operator==(const AppInfo&) const = default;
};

struct PortableAttachment {
  std::string id;
  std::string original_name;
  std::string media_type;
  int64_t byte_length = 0;
  int64_t created_at = 0;
  std::optional<std::string> checksum;
  std::string data_base64;
  bool operator==(const PortableAttachment&) const = default;
};

struct PortableLibrary {
  int64_t schema_version = 1;
  int64_t content_version = CONTENT_VERSION;
  int64_t exported_at = 0;
  AppInfo app;
  std::vector<Folder> folders;
  std::vector<Note> notes;
  std::vector<PortableAttachment> attachments;
  std::vector<NoteAttachmentLink> note_attachments;
  bool operator==(const PortableLibrary&) const = default;
};

// A portable library read from its text with every note's content still
// unparsed, so that an import builds one note's document at a time. When
// `contents` is not empty it holds, for each note in order, the text of its
// content (views into the text read, which must outlive this value), and the
// notes' `content` is null; when empty, the notes hold their content.
struct DeferredPortableLibrary {
  PortableLibrary library;
  std::vector<std::string_view> contents;
};

struct ImportOptions {
  std::optional<std::string> id_policy;
  bool operator==(const ImportOptions&) const = default;
};

struct ImportReport {
  int64_t imported_folders = 0;
  int64_t imported_notes = 0;
  int64_t imported_attachments = 0;
  std::vector<std::string> warnings;
  std::map<std::string, std::string> id_map;
  bool operator==(const ImportReport&) const = default;
};

// The content of a new note when none is given: a "doc" holding one empty
// paragraph.
Json empty_document();

// Writers: the compact JSON text of a record or a list of records, one
// object per record with its keys in field order, lists in list order. A
// parsed document inside comes out with every object's keys in ascending
// byte order.
std::string to_json_text(const Folder& v);
std::string to_json_text(const Note& v);
std::string to_json_text(const NoteSummary& v);
std::string to_json_text(const Attachment& v);
std::string to_json_text(const NoteAttachmentLink& v);
std::string to_json_text(const SaveReceipt& v);
std::string to_json_text(const LibraryCounts& v);
std::string to_json_text(const LibrarySnapshot& v);
std::string to_json_text(const AppInfo& v);
std::string to_json_text(const PortableAttachment& v);
std::string to_json_text(const PortableLibrary& v);
std::string to_json_text(const ImportReport& v);
std::string to_json_text(const std::vector<Folder>& items);
std::string to_json_text(const std::vector<Note>& items);
std::string to_json_text(const std::vector<NoteSummary>& items);
std::string to_json_text(const std::vector<Attachment>& items);
std::string to_json_text(const std::vector<NoteAttachmentLink>& items);

// Appends the record's text to `out`, for writers of larger texts.
void append_json_text(std::string& out, const Folder& v);
void append_json_text(std::string& out, const Note& v);
void append_json_text(std::string& out, const NoteSummary& v);
void append_json_text(std::string& out, const Attachment& v);
void append_json_text(std::string& out, const NoteAttachmentLink& v);
void append_json_text(std::string& out, const SaveReceipt& v);
void append_json_text(std::string& out, const LibraryCounts& v);
void append_json_text(std::string& out, const LibrarySnapshot& v);
void append_json_text(std::string& out, const AppInfo& v);
void append_json_text(std::string& out, const PortableAttachment& v);
void append_json_text(std::string& out, const PortableLibrary& v);
void append_json_text(std::string& out, const ImportReport& v);

// Reader results: the record, or the one failure text.
template <class T>
class [[nodiscard]] ReadResult {
 public:
  ReadResult(T value) : value_(std::move(value)) {}
  static ReadResult failure(std::string text) { return ReadResult(std::move(text), 0); }

  bool ok() const { return value_.has_value(); }
  explicit operator bool() const { return ok(); }
  T& value() & { return *value_; }
  const T& value() const& { return *value_; }
  T&& value() && { return std::move(*value_); }
  const std::string& error() const { return error_; }

 private:
  ReadResult(std::string text, int) : error_(std::move(text)) {}
  std::optional<T> value_;
  std::string error_;
};

ReadResult<Folder> read_folder(const Json& v);
ReadResult<Note> read_note(const Json& v);
ReadResult<NoteAttachmentLink> read_note_attachment_link(const Json& v);
ReadResult<NoteScope> read_note_scope(const Json& v);
ReadResult<NoteSort> read_note_sort(const Json& v);
ReadResult<NoteQuery> read_note_query(const Json& v);
ReadResult<SaveNoteInput> read_save_note_input(const Json& v);
ReadResult<AppInfo> read_app_info(const Json& v);
ReadResult<PortableAttachment> read_portable_attachment(const Json& v);
ReadResult<PortableLibrary> read_portable_library(const Json& v);
// The library read straight from JSON text without building the whole
// document: the value and failure text of parse_json (its message) followed
// by read_portable_library, at a fraction of the time and memory.
ReadResult<PortableLibrary> read_portable_library_text(std::string_view text);
// As read_portable_library_text, with the notes' contents checked but left
// as text; the failure texts are the same.
ReadResult<DeferredPortableLibrary> read_portable_library_deferred(std::string_view text);
// A deferred note content as read_portable_library_text gives it.
Result<Json> parse_deferred_content(std::string_view content);
ReadResult<ImportOptions> read_import_options(const Json& v);

// Nested-record forms of the readers above, for use inside other records (a
// list of Folder, the `query` of a payload, ...); found by argument lookup
// from the templates of record_reader.h.
reader::Error read_value(const Json& v, Folder& out);
reader::Error read_value(const Json& v, Note& out);
reader::Error read_value(const Json& v, NoteAttachmentLink& out);
reader::Error read_value(const Json& v, NoteScope& out);
reader::Error read_value(const Json& v, NoteSort& out);
reader::Error read_value(const Json& v, NoteQuery& out);
reader::Error read_value(const Json& v, SaveNoteInput& out);
reader::Error read_value(const Json& v, AppInfo& out);
reader::Error read_value(const Json& v, PortableAttachment& out);
reader::Error read_value(const Json& v, PortableLibrary& out);
reader::Error read_value(const Json& v, ImportOptions& out);

}  // namespace vx
