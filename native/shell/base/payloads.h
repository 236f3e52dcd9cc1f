#pragma once
// The payload records of the `vx_` commands and their readers. Each reader
// takes the value under "payload" (an object or an array of the fields in
// declaration order) and returns the record, or throws ArgumentError with
// the reading failure's reason text.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "dispatcher.h"
#include "vx/json.h"
#include "vx/records.h"

namespace vexalune::shell {

struct CreateFolderPayload {
  std::string name;
  std::optional<std::string> parent_id;
};

struct RenameFolderPayload {
  std::string id;
  std::string name;
};

struct MoveFolderPayload {
  std::string folder_id;
  std::optional<std::string> parent_id;
  std::int64_t index = 0;
};

struct ReorderFolderPayload {
  std::string folder_id;
  std::int64_t index = 0;
};

struct IdPayload {
  std::string id;
};

struct QueryPayload {
  vx::NoteQuery query;
};

struct CreateNotePayload {
  std::string folder_id;
  std::optional<std::string> title;
  // null counts as absent.
  std::optional<vx::Json> content;
};

struct MoveNotePayload {
  std::string note_id;
  std::string folder_id;
};

struct ArchivePayload {
  std::string note_id;
  bool archived = false;
};

struct TrashPayload {
  std::string note_id;
  bool trashed = false;
};

struct AddAttachmentPayload {
  std::string original_name;
  std::string media_type;
  std::string bytes_base64;
  std::optional<std::string> id;
};

struct LinkAttachmentPayload {
  std::string note_id;
  std::string attachment_id;
};

struct PrefsPayload {
  // Any JSON value, null included.
  vx::Json prefs;
};

struct ImportPayload {
  vx::PortableLibrary library;
  std::optional<vx::ImportOptions> options;
};

// The import payload with its library still as JSON text: a view into the
// message text it was found in, which must outlive it.
struct ImportPayloadText {
  std::string_view library;
  std::optional<vx::ImportOptions> options;
};

struct SaveTextPayload {
  std::string default_name;
  std::string contents;
};

struct ReadDroppedPathsPayload {
  std::vector<std::string> paths;
};

struct OpenNoteWindowPayload {
  std::string note_id;
};

CreateFolderPayload read_create_folder_payload(const vx::Json& v);
RenameFolderPayload read_rename_folder_payload(const vx::Json& v);
MoveFolderPayload read_move_folder_payload(const vx::Json& v);
ReorderFolderPayload read_reorder_folder_payload(const vx::Json& v);
IdPayload read_id_payload(const vx::Json& v);
QueryPayload read_query_payload(const vx::Json& v);
CreateNotePayload read_create_note_payload(const vx::Json& v);
MoveNotePayload read_move_note_payload(const vx::Json& v);
ArchivePayload read_archive_payload(const vx::Json& v);
TrashPayload read_trash_payload(const vx::Json& v);
AddAttachmentPayload read_add_attachment_payload(const vx::Json& v);
LinkAttachmentPayload read_link_attachment_payload(const vx::Json& v);
PrefsPayload read_prefs_payload(const vx::Json& v);
ImportPayload read_import_payload(const vx::Json& v);
// The `vx_import_library` payload taken from the whole message text (an
// object with "args" holding "payload") and `payload`, that same payload
// parsed. Gives the library's text and the payload's other fields, or none
// whenever read_import_payload must read it instead: the array form,
// anything the quick reader does not take, and every payload it refuses.
std::optional<ImportPayloadText> locate_import_payload(std::string_view message,
                                                       const vx::Json& payload);
SaveTextPayload read_save_text_payload(const vx::Json& v);
ReadDroppedPathsPayload read_dropped_paths_payload(const vx::Json& v);
OpenNoteWindowPayload read_open_note_window_payload(const vx::Json& v);
// The whole payload of `vx_save_note`.
vx::SaveNoteInput read_save_note_payload(const vx::Json& v);

}  // namespace vexalune::shell
