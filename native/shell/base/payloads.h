#pragma once
// The payload records of the `vx_` commands, each with its field list, and
// one reader over them. The reader takes the value under "payload" (an
// object or an array of the fields in declaration order) and returns the
// record, or throws ArgumentError with the reading failure's reason text.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "dispatcher.h"
#include "vx/json.h"
#include "vx/record_reader.h"
#include "vx/records.h"

namespace vexalune::shell {

struct CreateFolderPayload {
  static constexpr std::string_view kName = "CreateFolderPayload";
  std::string name;
  std::optional<std::string> parent_id;

  auto fields() {
    return std::array{vx::reader::field("name", name), vx::reader::field("parentId", parent_id)};
  }
};

struct RenameFolderPayload {
  static constexpr std::string_view kName = "RenameFolderPayload";
  std::string id;
  std::string name;

  auto fields() { return std::array{vx::reader::field("id", id), vx::reader::field("name", name)}; }
};

struct MoveFolderPayload {
  static constexpr std::string_view kName = "MoveFolderPayload";
  std::string folder_id;
  std::optional<std::string> parent_id;
  std::int64_t index = 0;

  auto fields() {
    return std::array{vx::reader::field("folderId", folder_id),
                      vx::reader::field("parentId", parent_id), vx::reader::field("index", index)};
  }
};

struct ReorderFolderPayload {
  static constexpr std::string_view kName = "ReorderFolderPayload";
  std::string folder_id;
  std::int64_t index = 0;

  auto fields() {
    return std::array{vx::reader::field("folderId", folder_id), vx::reader::field("index", index)};
  }
};

struct IdPayload {
  static constexpr std::string_view kName = "IdPayload";
  std::string id;

  auto fields() { return std::array{vx::reader::field("id", id)}; }
};

struct CountPayload {
  static constexpr std::string_view kName = "CountPayload";
  std::int64_t count = 0;

  auto fields() { return std::array{vx::reader::field("count", count)}; }
};

struct LanePayload {
  static constexpr std::string_view kName = "LanePayload";
  std::string lane;

  auto fields() { return std::array{vx::reader::field("lane", lane)}; }
};

struct QueryPayload {
  static constexpr std::string_view kName = "QueryPayload";
  vx::NoteQuery query;

  auto fields() { return std::array{vx::reader::field("query", query)}; }
};

// A save that also names the lists a window holds, so that its answer says
// whether each of them lists the saved note.
struct SaveListedPayload {
  static constexpr std::string_view kName = "SaveListedPayload";
  vx::SaveNoteInput input;
  std::vector<vx::NoteQuery> queries;

  auto fields() {
    return std::array{vx::reader::field("input", input), vx::reader::field("queries", queries)};
  }
};

struct CreateNotePayload {
  static constexpr std::string_view kName = "CreateNotePayload";
  std::string folder_id;
  std::optional<std::string> title;
  // null counts as absent.
  std::optional<vx::Json> content;

  auto fields() {
    return std::array{vx::reader::field("folderId", folder_id), vx::reader::field("title", title),
                      vx::reader::field("content", content)};
  }
};

struct MoveNotePayload {
  static constexpr std::string_view kName = "MoveNotePayload";
  std::string note_id;
  std::string folder_id;

  auto fields() {
    return std::array{vx::reader::field("noteId", note_id),
                      vx::reader::field("folderId", folder_id)};
  }
};

struct ArchivePayload {
  static constexpr std::string_view kName = "ArchivePayload";
  std::string note_id;
  bool archived = false;

  auto fields() {
    return std::array{vx::reader::field("noteId", note_id),
                      vx::reader::field("archived", archived)};
  }
};

struct TrashPayload {
  static constexpr std::string_view kName = "TrashPayload";
  std::string note_id;
  bool trashed = false;

  auto fields() {
    return std::array{vx::reader::field("noteId", note_id), vx::reader::field("trashed", trashed)};
  }
};

struct AddAttachmentPayload {
  static constexpr std::string_view kName = "AddAttachmentPayload";
  std::string original_name;
  std::string media_type;
  std::string bytes_base64;
  std::optional<std::string> id;

  auto fields() {
    return std::array{vx::reader::field("originalName", original_name),
                      vx::reader::field("mediaType", media_type),
                      vx::reader::field("bytesBase64", bytes_base64), vx::reader::field("id", id)};
  }
};

struct LinkAttachmentPayload {
  static constexpr std::string_view kName = "LinkAttachmentPayload";
  std::string note_id;
  std::string attachment_id;

  auto fields() {
    return std::array{vx::reader::field("noteId", note_id),
                      vx::reader::field("attachmentId", attachment_id)};
  }
};

struct PrefsPayload {
  static constexpr std::string_view kName = "PrefsPayload";
  // Any JSON value, null included.
  vx::Json prefs;

  auto fields() { return std::array{vx::reader::field("prefs", prefs)}; }
};

struct ImportPayload {
  static constexpr std::string_view kName = "ImportPayload";
  vx::PortableLibrary library;
  std::optional<vx::ImportOptions> options;

  auto fields() {
    return std::array{vx::reader::field("library", library), vx::reader::field("options", options)};
  }
};

// The import payload with its library still as JSON text: a view into the
// message text it was found in, which must outlive it.
struct ImportPayloadText {
  std::string_view library;
  std::optional<vx::ImportOptions> options;
};

struct SaveTextPayload {
  static constexpr std::string_view kName = "SaveTextPayload";
  std::string default_name;
  std::string contents;

  auto fields() {
    return std::array{vx::reader::field("defaultName", default_name),
                      vx::reader::field("contents", contents)};
  }
};

struct ReadDroppedPathsPayload {
  static constexpr std::string_view kName = "ReadDroppedPathsPayload";
  std::vector<std::string> paths;

  auto fields() { return std::array{vx::reader::field("paths", paths)}; }
};

struct OpenNoteWindowPayload {
  static constexpr std::string_view kName = "OpenNoteWindowPayload";
  std::string note_id;

  auto fields() { return std::array{vx::reader::field("noteId", note_id)}; }
};

// Reads payload record P through its field list; throws ArgumentError with
// the reading failure's reason text.
template <class P>
P read_payload(const vx::Json& v) {
  P p;
  const auto fields = p.fields();
  if (vx::reader::Error error = vx::reader::read_record(v, P::kName, fields)) {
    throw ArgumentError(*error);
  }
  return p;
}

// The `vx_import_library` payload taken from the whole message text (an
// object with "args" holding "payload") and `payload`, that same payload
// parsed. Gives the library's text and the payload's other fields, or none
// whenever read_payload<ImportPayload> must read it instead: the array form,
// anything the quick reader does not take, and every payload it refuses.
std::optional<ImportPayloadText> locate_import_payload(std::string_view message,
                                                       const vx::Json& payload);
// The whole payload of `vx_save_note`.
vx::SaveNoteInput read_save_note_payload(const vx::Json& v);

}  // namespace vexalune::shell
